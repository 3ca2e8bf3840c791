/*
 * Gets the speech of a bundle's segments from the cloud and saves it as mp3 files.
 * GenerateHttpApiGen requests the audio in parallel and writes each file's path and measured
 * length into its segment; UpdateVoice then reports the paths and decides whether the set is
 * complete. Failures of single segments are collected instead of ending the work, so the others
 * still get their speech.
 */
#include "narration/voice_synthesis.hpp"

#include <mutex>
#include <thread>

#include "base/bounded_parallel.hpp"
#include "base/crypto.hpp"
#include "base/file_io.hpp"
#include "base/log.hpp"
#include "config/paths.hpp"
#include "media/probe.hpp"

namespace mireval::narration {
namespace {

// The errors of one task's syntheses, in the order they happen.
class ErrorList {
 public:
  void add(Error e) {
    std::lock_guard lock{mutex_};
    errors_.push_back(std::move(e));
  }
  std::vector<Error> take() {
    std::lock_guard lock{mutex_};
    // Moves the list out, so it is to be called once, after the parallel work has ended.
    return std::move(errors_);
  }

 private:
  std::mutex mutex_;
  std::vector<Error> errors_;
};

struct SynthesisJob {
  int64_t segmentId;
  std::optional<int64_t> voiceId;
  std::optional<std::string> cloneName;
};

}  // namespace

Status VoiceSynthesis::SynthesizeSpeech(const ContextPtr& context,
                                        const std::shared_ptr<const cloud_client::UserInfo>& user,
                                        cloud_client::ClipNarrate& bundle) {
  // The account is only tested for presence; nothing is read from it here.
  if (!user) return fail(errors::make("用户信息不存在，请先登录"));
  cloud_client::NarrateTask task = bundle.Task;
  // An error or a cancellation here skips UpdateVoice, so no paths are reported, not even those of
  // segments already synthesised.
  if (auto generated = GenerateHttpApiGen(context, bundle.Segment, bundle.Voice, task); !generated) {
    return generated;
  }
  return UpdateVoice(bundle.Task.ID, bundle.Segment);
}

Status VoiceSynthesis::GenerateHttpApiGen(const ContextPtr& context,
                                          std::vector<cloud_client::NarrateSegment>& segments,
                                          const std::optional<cloud_client::Voice>& voice,
                                          const cloud_client::NarrateTask& task) {
  if (segments.empty()) return fail(errors::make("语音生成参数有误: segments或voice为空"));
  std::optional<int64_t> voiceId;
  // Without a voice the id stays empty and the requests carry none.
  if (voice) voiceId = voice->ID;
  auto deploy = cloud_client::decodeVoiceDeploy(task.VoiceDeploy);
  if (!deploy) return fail(errors::wrap("解析语音配置失败: %v", deploy.error()));
  if (task.VoiceType == 2 && deploy->CloneName.empty()) return fail(errors::make("音色克隆名称为空，请重新选择"));
  std::optional<std::string> cloneName;
  // For other voice types the name stays unset even if the decoded settings contain one.
  if (task.VoiceType == 2) cloneName = deploy->CloneName;

  std::vector<cloud_client::NarrateSegment*> spoken;
  for (auto& segment : segments) {
    // These pointers lead into the segment list, so it must not grow or shrink until the parallel
    // work has ended. Each job writes only to its own segment, which is why the segments need no
    // lock.
    if (needsSpeech(segment)) spoken.push_back(&segment);
  }
  ErrorList errors;
  // The requests in flight abort at once when cancelled, so waiting for them costs nothing and keeps
  // the segment list they write into alive.
  const bool cancelled = !parallel::forEachBounded(
      spoken, kSlots,
      [&](cloud_client::NarrateSegment* target) {
        const SynthesisJob job{target->ID, voiceId, cloneName};
        // A job that begins after the cancellation ends here without sending a request.
        if (context->cancelled()) {
          log::info("任务已取消，跳过片段 {}", job.segmentId);
          errors.add(errors::make("任务已取消"));
          return;
        }
        auto audio = generateVoiceWithRetry(context, job.voiceId, job.segmentId, job.cloneName);
        if (!audio) {
          errors.add(errors::format("片段 {} 生成失败：{}", job.segmentId, audio.error().message()));
          return;
        }
        // The random part keeps a new synthesis of a segment from overwriting the file of an
        // earlier one.
        auto path = config::GetOutputDir(config::kTemp, "speech",
                                         crypto::uuidV4() + "_" + std::to_string(job.segmentId) + ".mp3");
        if (!path) {
          log::info("创建输出文件路径失败 (片段 {}): {}", job.segmentId, path.error().message());
          errors.add(errors::format("片段 {} 创建路径失败：{}", job.segmentId, path.error().message()));
          return;
        }
        if (auto written = file_io::writeAll(*path, *audio, 0644); !written) {
          log::info("写入音频文件失败 (片段 {}): {}", job.segmentId, written.error().message());
          errors.add(errors::format("片段 {} 写入文件失败：{}", job.segmentId, written.error().message()));
          return;
        }
        // Set only once the audio is written, because UpdateVoice takes an empty path as a failed
        // synthesis. A failed measurement below is no error; it just leaves MeasuredSpeechSeconds
        // as it was.
        target->SpeechDir = *path;
        // Measured while the other segments still wait for the cloud, so the assembly need not
        // stop to probe every file before it can cut.
        if (auto seconds = media::GetVideoDuration(*path)) target->MeasuredSpeechSeconds = *seconds;
      },
      [&] { return context->cancelled(); });
  if (cancelled) return fail(errors::wrap("任务已取消: %w", *context->err()));

  auto recorded = errors.take();
  if (!recorded.empty() && recorded.size() == segments.size()) return fail(recorded.front());
  // A partial failure is only logged at this point; UpdateVoice fails the synthesis when it meets
  // a segment that needs speech and has no path.
  if (!recorded.empty()) log::info("部分语音片段生成失败，共 {} 个错误", recorded.size());
  return {};
}

Result<std::string> VoiceSynthesis::generateVoiceWithRetry(const ContextPtr& context, std::optional<int64_t> voiceId,
                                                           int64_t segmentId,
                                                           const std::optional<std::string>& cloneName) {
  // There are two attempts at most, the second straight after the first. Both get the context, and
  // if both fail, the second error is the one returned.
  auto first = api_.GenWithMeta(context, voiceId, segmentId, cloneName);
  if (first) return std::move(first->AudioData);
  log::info("生成语音失败 (片段 {}): {}，正在重试...", segmentId, first.error().message());
  auto second = api_.GenWithMeta(context, voiceId, segmentId, cloneName);
  if (!second) {
    log::info("重试后仍然失败 (片段 {}): {}", segmentId, second.error().message());
    return fail(second.error());
  }
  log::info("重试成功 (片段 {})", segmentId);
  return std::move(second->AudioData);
}

// Reports what was made before judging it: if two of three spoken segments have a path, those two
// are sent and the call then fails because of the third.
Status VoiceSynthesis::UpdateVoice(int64_t taskId, const std::vector<cloud_client::NarrateSegment>& segments) {
  cloud_client::UpdateNarrateSpeechRequest report{.taskid = taskId};
  bool missing = false;
  for (const auto& s : segments) {
    if (!needsSpeech(s)) continue;
    if (s.SpeechDir.empty()) {
      missing = true;
    } else {
      report.segment.push_back({s.ID, s.SpeechDir});
    }
  }
  if (!report.segment.empty()) {
    // A failed report does not fail the synthesis, as the paths are already in the segments.
    if (auto sent = api_.UpdateVoicePath(report); !sent) log::info("更新视频失败: {}", sent.error().message());
  }
  if (missing) return fail(errors::make("部分片段合成语音失败"));
  return {};
}

}  // namespace mireval::narration
