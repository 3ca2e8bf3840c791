/*
 * Drives an import from a local video to a submitted parse request. ParseVideo screens the file
 * and claims the single import slot, runImport turns the outcome into the closing event, and
 * DoParseVideo runs the steps in order: sound, picture, uploads, submission. Working files pass
 * from the TempFiles of the step that wrote them to the one in DoParseVideo, so an early return at
 * any point still has an owner to clean up. Steps return errors rather than announce them; on the
 * way they send status 1 events alone.
 */
#include "materials/material_import.hpp"

#include <cmath>
#include <filesystem>

#include "base/log.hpp"
#include "base/utf8_path.hpp"
#include "config/paths.hpp"
#include "media/probe.hpp"
#include "media/single_file.hpp"
#include "materials/naming.hpp"

namespace fs = std::filesystem;

namespace mireval::materials {
namespace {

// Clears the one-import flag on every way out.
class ImportSlot {
 public:
  // Build this only after winning the flag: a slot made by a refused caller would, on destruction,
  // clear the claim of the import still running.
  explicit ImportSlot(std::atomic<bool>& flag) : flag_{flag} {}
  ~ImportSlot() { flag_ = false; }
  ImportSlot(const ImportSlot&) = delete;
  ImportSlot& operator=(const ImportSlot&) = delete;

 private:
  std::atomic<bool>& flag_;
};

bool isMissing(const std::string& path) {
  std::error_code ec;
  // Just a definite "not found" counts. A path whose status cannot be read goes on to the duration
  // probe, which then decides.
  return fs::status(utf8_path::pathOf(path), ec).type() == fs::file_type::not_found;
}

// The step that extracts the sound and compresses the picture.
constexpr const char* kAnalysing = "视频分析中";

// A working file directly in temp/ named by the digest of `seed`.
Result<std::string> tempFile(const std::string& seed, std::string_view extension) {
  return config::GetOutputDir(config::kTemp, "", config::GetFileName(seed, extension));
}

}  // namespace

MaterialImport::MaterialImport(cloud_client::HttpApi& api, events::Events& events, LoggedIn loggedIn,
                               ContextPtr appContext, UploadLimits limits)
    : api_{api},
      events_{events},
      loggedIn_{std::move(loggedIn)},
      appContext_{std::move(appContext)},
      uploads_{[&api](const cloud_client::UploadTokenRequest& r) { return api.RequestUploadToken(r); }, limits} {}

Status MaterialImport::ParseVideo(int64_t id, const std::string& path, const std::string& /*parseData*/) {
  if (isMissing(path)) {
    events_.ParseVideoEvent(id, 3, "文件不存在");
    return fail(errors::make("文件不存在"));
  }
  auto duration = media::GetVideoDuration(path);
  if (!duration) return fail(duration.error());
  // Exactly 7200 seconds is still accepted. Existence and length are checked before the slot is
  // claimed, so an unsuitable file gets its own message even while another import runs.
  if (*duration > kMaxSourceSeconds) {
    events_.ParseVideoEvent(id, 3, "视频时长不能超过2小时");
    return fail(errors::make("视频时长不能超过2小时"));
  }
  // exchange() tests and sets in one step, so of two simultaneous callers one alone sees false.
  // The refused caller returns before a slot exists and leaves the flag set.
  if (importing_.exchange(true)) return fail(errors::make("上一条未解析完成"));
  ImportSlot slot{importing_};
  if (!loggedIn_()) return fail(errors::make("用户信息不存在，请先登录"));
  return runImport(id, path, *duration);
}

Status MaterialImport::runImport(int64_t id, const std::string& path, double duration) {
  // DoParseVideo sends no final status itself; its result becomes exactly one closing event here,
  // 3 with the error text or 2.
  auto imported = DoParseVideo(appContext_, id, path, duration);
  if (!imported) {
    events_.ParseVideoEvent(id, 3, imported.error().message());
    return imported;
  }
  events_.ParseVideoEvent(id, 2, "上传成功");
  return {};
}

Status MaterialImport::DoParseVideo(const ContextPtr& context, int64_t id, const std::string& path, double duration) {
  events_.ParseVideoEvent(id, 1, kAnalysing);
  TempFiles owned;
  auto sound = extractAudio(context, path);
  if (!sound) return fail(sound.error());
  // extractAudio has given up ownership by now, so the files must be held before the cancellation
  // check below can return.
  for (const auto& file : *sound) owned.hold(file);
  if (auto e = context->err()) return fail(*e);

  auto compressing = stepProgress(id, kAnalysing);
  auto pieces = compressVideo(context, path, duration, &compressing);
  if (!pieces) return fail(pieces.error());
  for (const auto& file : *pieces) owned.hold(file);

  auto video = uploadStep(context, id, *pieces, kUploadPicture, "上传视频文件中", "上传视频文件失败");
  if (!video) return fail(video.error());

  std::optional<std::vector<cloud_client::FilesData>> audio;
  // An empty list means a film without sound: the upload is skipped and `audio` stays unset, which
  // SubmitParse passes on as no audio list rather than an empty one.
  if (!sound->empty()) {
    auto uploaded = uploadStep(context, id, *sound, kUploadSound, "上传音频文件中", "上传音频文件失败");
    if (!uploaded) return fail(uploaded.error());
    audio = std::move(*uploaded);
  }

  events_.ParseVideoEvent(id, 1, "文件状态正常，提交解析");
  // Rounds to whole seconds, halves upwards: 90.5 is submitted as 91.
  return SubmitParse(id, std::llround(duration), *video, audio);
}

StepProgress MaterialImport::stepProgress(int64_t id, const char* message) {
  // Captures the `message` pointer, not its text, so callers must pass something that outlives the
  // StepProgress, as the string literals used here do.
  return StepProgress{[this, id, message](int percent) { events_.ParseVideoEvent(id, 1, message, percent); }};
}

Result<std::vector<cloud_client::FilesData>> MaterialImport::uploadStep(const ContextPtr& context, int64_t id,
                                                                        const std::vector<std::string>& files,
                                                                        int uploadType, const char* step,
                                                                        const char* failure) {
  events_.ParseVideoEvent(id, 1, step);
  auto sending = stepProgress(id, step);
  // `sending` is captured by reference and has to stay in scope until uploadFile returns.
  auto uploaded = uploads_.uploadFile(context, files, uploadType, [&sending](int64_t sent, int64_t total) {
    sending.update(static_cast<double>(sent), static_cast<double>(total));
  });
  if (!uploaded) {
    log::println(failure, uploaded.error());
    return fail(errors::wrap(std::string{failure} + "：%v", uploaded.error()));
  }
  // Closes the step at 100 whatever the last byte count reported; a failed upload returns earlier
  // and never shows it.
  sending.update(100);
  return uploaded;
}

Result<std::vector<std::string>> MaterialImport::extractAudio(const ContextPtr& context, const std::string& path) {
  auto withSound = media::HasAudioStream(path);
  if (!withSound) return fail(errors::wrap("检测音频流失败: %v", withSound.error()));
  // No sound is a success with an empty list, which callers must tell apart from a failed
  // extraction.
  if (!*withSound) return std::vector<std::string>{};
  auto target = tempFile(std::to_string(unixSeconds()), ".mp3");
  if (!target) return fail(errors::wrap("创建临时文件失败：%v", target.error()));
  TempFiles written;
  // Held before the extraction starts, so a partly written MP3 is removed on failure; release()
  // hands the finished file to the caller.
  written.hold(*target);
  if (auto extracted = media::ExtractVideoAudio(path, *target, context); !extracted) {
    return fail(errors::wrap("音频提取失败: %v", extracted.error()));
  }
  return written.release();
}

Result<std::vector<std::string>> MaterialImport::compressVideo(const ContextPtr& context, const std::string& path,
                                                               double duration, StepProgress* progress) {
  TempFiles written;
  auto compressOne = [&](const std::string& seed, std::optional<double> start, std::optional<double> length,
                         const std::string& failure) -> Status {
    auto target = tempFile(seed, ".mp4");
    if (!target) return fail(errors::wrap("创建临时文件失败: %v", target.error()));
    // Held before the compressor runs, so a half-written piece goes away together with the
    // finished ones if this or a later piece fails.
    written.hold(*target);
    media::OutputSeconds compressedSoFar;
    if (progress) {
      // The compressor counts from the start of its piece, so the piece's offset is added: 20
      // seconds into the piece starting at 180 of a 400-second film reports 200 of 400.
      compressedSoFar = [progress, from = start.value_or(0), duration](double seconds) {
        progress->update(from + seconds, duration);
      };
    }
    auto compressed = media::CompressVideo(path, *target, start, length, true, context, compressedSoFar);
    if (!compressed) return fail(errors::wrap(failure, compressed.error()));
    if (!config::CheckFileExists(*compressed)) return fail(errors::format("压缩后的文件不存在: {}", *compressed));
    return {};
  };

  // A film of up to and including 180 seconds is compressed whole, with neither start nor length
  // given.
  if (duration <= kPieceSeconds) {
    if (auto one = compressOne(std::to_string(unixNanos()), std::nullopt, std::nullopt, "压缩视频失败: %v"); !one) {
      return fail(one.error());
    }
    if (progress) progress->update(100);
    return written.release();
  }
  // Rounds up so the remainder gets a piece: 400 seconds gives 3, starting at 0, 180 and 360. The
  // last one also asks for 180 seconds although 40 remain.
  auto count = static_cast<int64_t>(std::ceil(duration / kPieceSeconds));
  for (int64_t j = 0; j < count; ++j) {
    if (auto e = context->err()) return fail(*e);
    // Appending the index keeps the seeds, and so the file names, apart even if the clock gives
    // the same reading twice.
    auto piece = compressOne(std::to_string(unixNanos()) + std::to_string(j), static_cast<double>(j) * kPieceSeconds,
                             kPieceSeconds, fmt::format("压缩视频段 {} 失败: %v", j + 1));
    if (!piece) return fail(piece.error());
  }
  if (progress) progress->update(100);
  return written.release();
}

Status MaterialImport::SubmitParse(int64_t id, int64_t duration, const std::vector<cloud_client::FilesData>& videoFiles,
                                   const std::optional<std::vector<cloud_client::FilesData>>& audioFiles) {
  // Picture files are mandatory and checked before the cloud is called; audio may be unset.
  if (videoFiles.empty()) return fail(errors::make("上传文件为空"));
  cloud_client::ParseVideo request{
      .id = id, .duration = duration, .files = {.video_files = videoFiles, .audio_file = audioFiles}};
  return api_.ParseVideo(request);
}

}  // namespace mireval::materials
