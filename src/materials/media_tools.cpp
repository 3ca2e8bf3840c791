/*
 * Offers the single-file media operations on key frames, subtitles, sound and merging, each
 * checking its input and choosing an output path before handing the work to the media functions.
 * Key frames live in one folder per material id, which GenerateKeyFrame refills and
 * GetKeyFrameList reads back. ExtractAudio and MergeAudio share the audio folder: pieces written
 * by the first are consumed by the second once a merge succeeds. Results are paths, except for the
 * key-frame flag, the blur's JSON record and the detected band.
 */
#include "materials/media_tools.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>

#include "base/log.hpp"
#include "base/utf8_path.hpp"
#include "config/paths.hpp"
#include "materials/naming.hpp"
#include "media/merge.hpp"
#include "media/single_file.hpp"

namespace fs = std::filesystem;

namespace mireval::materials {
namespace {

constexpr const char* kPictureExtension = ".jpg";
// ExtractAudio writes here and MergeAudio deletes merged inputs found here; if the two used
// different folders, the pieces would pile up.
constexpr const char* kAudioFolder = "audio";

Result<std::string> frameFolder(int64_t id) {
  // Material 42 gets frame/42 below the temp folder, so materials never mix their pictures.
  return config::GetOutputDir(config::kTemp, fmt::format("frame/{}", id), "");
}

// Every non-folder entry below `dir`, depth first, each folder's entries in lexical order of names.
// Links are not followed.
Status walkFiles(const fs::path& dir, const std::function<void(const fs::path&)>& onFile) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  // The listing is completed before any callback runs, so `onFile` may delete files without
  // disturbing the iteration. An error while opening or advancing ends the loop and is reported
  // below.
  for (fs::directory_iterator it{dir, ec}, end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  if (ec) return fail(errors::format("open {}: {}", utf8_path::textOf(dir), ec.message()));
  // Names compare as text, not as numbers: "10.jpg" comes before "2.jpg".
  std::ranges::sort(entries, {}, [](const fs::directory_entry& e) { return utf8_path::textOf(e.path().filename()); });
  for (const auto& entry : entries) {
    auto type = entry.symlink_status(ec).type();
    if (ec) return fail(errors::format("lstat {}: {}", utf8_path::textOf(entry.path()), ec.message()));
    if (type != fs::file_type::directory) {
      onFile(entry.path());
    } else if (auto walked = walkFiles(entry.path(), onFile); !walked) {
      return walked;
    }
  }
  return {};
}

bool isPicture(const fs::path& p) {
  // Listing and clearing share this test, so a regeneration deletes the same kind of file that
  // GetKeyFrameList returns and leaves others alone.
  return extensionOf(utf8_path::textOf(p)) == kPictureExtension;
}

bool isMissing(const std::string& path) {
  return !config::CheckFileExists(path);
}

// Whether `path` lies directly in `folder` (both resolved as far as they exist).
bool liesIn(const std::string& path, const std::string& folder) {
  std::error_code ec;
  // Resolving first makes "audio/../audio/a.wav" match, while a link in the folder that points
  // elsewhere does not. Files in subfolders do not match either, and an error counts as no, which
  // keeps the file.
  auto parent = fs::weakly_canonical(utf8_path::pathOf(path), ec).parent_path();
  if (ec) return false;
  auto resolved = fs::weakly_canonical(utf8_path::pathOf(folder), ec);
  return !ec && parent == resolved;
}

}  // namespace

Result<std::vector<std::string>> MediaTools::GetKeyFrameList(int64_t id) {
  auto folder = frameFolder(id);
  if (!folder) return fail(folder.error());
  std::vector<std::string> pictures;
  auto walked = walkFiles(utf8_path::pathOf(*folder), [&](const fs::path& p) {
    if (isPicture(p)) pictures.push_back(utf8_path::textOf(p));
  });
  if (!walked) return fail(walked.error());
  return pictures;
}

Result<bool> MediaTools::GenerateKeyFrame(int64_t id, const std::string& video) {
  auto folder = frameFolder(id);
  if (!folder) return fail(folder.error());
  // Checked before the clearing below, so a wrong video path leaves the existing pictures
  // untouched.
  if (isMissing(video)) return fail(errors::make("视频文件不存在"));
  // Old pictures go first; otherwise leftovers from an earlier run would be listed among the new
  // ones.
  auto walked = walkFiles(utf8_path::pathOf(*folder), [](const fs::path& p) {
    std::error_code ignored;
    if (isPicture(p)) fs::remove(p, ignored);
  });
  if (!walked) return fail(walked.error());
  std::error_code ec;
  fs::create_directories(utf8_path::pathOf(*folder), ec);
  if (ec) return fail(errors::format("mkdir {}: {}", *folder, ec.message()));
  if (auto extracted = media::ExtractKeyFrames(video, *folder); !extracted) return fail(extracted.error());
  return true;
}

Result<json::Json> MediaTools::BlurSubtitle(const std::string& video, int top, int height) {
  if (isMissing(video)) return fail(errors::make("视频文件不存在"));
  auto name = config::GetFileName(fmt::format("{}{}", video, unixSeconds()), extensionOf(video));
  // The result is placed beside the source video, not in the temp folder.
  std::string output = utf8_path::textOf(utf8_path::pathOf(video).parent_path() / name);
  std::error_code ec;
  // symlink_status also sees a dangling link, which is then removed itself rather than written
  // through. The name changes by the second, so a repeat within one second can meet an existing
  // file.
  if (fs::exists(fs::symlink_status(utf8_path::pathOf(output), ec)) && !fs::remove(utf8_path::pathOf(output), ec)) {
    return fail(errors::make("处理后文件已存在且删除失败"));
  }
  if (auto blurred = media::AddBlurArea(settings_, video, output, top, height); !blurred) {
    return fail(blurred.error());
  }
  return json::Json{{"status", 2}, {"path", output}};
}

Result<media::SubtitleBand> MediaTools::DetectSubtitleBand(const std::string& video) {
  if (isMissing(video)) return fail(errors::make("视频文件不存在"));
  media::BandProgress progress;
  // Without a listener the detector gets an empty callback. The lambda holds `video` by reference,
  // so it must not be kept beyond this call.
  if (progress_.band) progress = [this, &video](int percent) { progress_.band(video, percent); };
  auto band = media::DetectSubtitleBand(video, progress);
  if (!band) return fail(errors::wrap("识别字幕区域失败: %w", band.error()));
  return band;
}

Result<std::string> MediaTools::ExtractAudio(const std::string& video, double start, double length) {
  if (isMissing(video)) return fail(errors::make("视频文件不存在"));
  // Nanoseconds, not seconds: the cutter extracts several lines of one video in quick succession, and
  // a name shared within a second would let the second cut overwrite the first.
  auto output = config::GetOutputDir(config::kTemp, kAudioFolder,
                                     config::GetFileName(fmt::format("{}{}", video, unixNanos()), ".wav"));
  if (!output) return fail(errors::wrap("生成临时文件失败: %v", output.error()));
  if (auto cut = media::ExtractAudio(video, *output, start, length); !cut) {
    return fail(errors::wrap("提取音频失败: %v", cut.error()));
  }
  return output;
}

Result<std::string> MediaTools::MergeAudio(const std::vector<std::string>& paths) {
  log::println("提交列表：", fmt::format("[{}]", fmt::join(paths, " ")));
  for (const auto& path : paths) {
    // All inputs are checked before anything is written, so a missing one fails the merge with
    // every piece still in place.
    if (isMissing(path)) return fail(errors::format("{}音频文件不存在", path));
  }
  auto folder = config::GetOutputDir(config::kTemp, kAudioFolder, "");
  if (!folder) return fail(errors::wrap("生成临时文件失败: %v", folder.error()));
  std::string output =
      utf8_path::textOf(utf8_path::pathOf(*folder) / config::GetFileName(std::to_string(unixNanos()), ".wav"));
  if (auto merged = media::MergeAudio(paths, output); !merged) {
    return fail(errors::wrap("合并音频失败: %v", merged.error()));
  }
  // The merge consumes the cutter's pieces; a file from anywhere else is the user's and stays.
  for (const auto& path : paths) {
    std::error_code ignored;
    // Reached only after a successful merge, so a failed one can be retried with the same pieces.
    // Removal errors are ignored, which also makes a path listed twice harmless.
    if (liesIn(path, *folder)) fs::remove(utf8_path::pathOf(path), ignored);
  }
  return output;
}

Result<std::string> MediaTools::MergeVideos(const std::vector<std::string>& paths) {
  // Unlike MergeAudio, this neither checks that the inputs exist nor removes them afterwards; a
  // bad path is left for the merge to report.
  if (paths.size() < 2) return fail(errors::make("至少需要2个视频文件才能合并"));
  auto output = config::GetOutputDir(config::kTemp, "", fmt::format("merged_{}.mp4", unixSeconds()));
  if (!output) return fail(errors::wrap("创建输出目录失败: %v", output.error()));
  if (auto merged = media::MergeVideos(settings_, progress_.merge, paths, *output); !merged)
    return fail(merged.error());
  return output;
}

}  // namespace mireval::materials
