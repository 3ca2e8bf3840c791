/*
 * Turns a list of narrated segments into one composed film or an editing draft. ProcessVideo runs
 * the stages in a fixed order: probe the source and the speech, write the subtitle file, cut the
 * segments, then go on to ComposeFinalVideo or, for target 3, exportDraft. Results travel in the
 * segments themselves: AudioDuration is filled first and read for the subtitles, TempPath is
 * filled by the cutting and read by the composition. Cuts run in parallel, so a mutex guards the
 * first error. ScratchFiles objects delete intermediate files when their scope ends, on failure as
 * on success.
 */
#include "narration/assembly.hpp"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/bounded_parallel.hpp"
#include "base/file_io.hpp"
#include "base/log.hpp"
#include "config/paths.hpp"
#include "media/clip.hpp"
#include "media/compose.hpp"
#include "media/encoder.hpp"
#include "media/scratch_files.hpp"
#include "media/subtitle_layout.hpp"
#include "narration/source_spans.hpp"
#include "narration/cut_runs.hpp"
#include "narration/jianying_draft.hpp"

namespace fs = std::filesystem;

namespace mireval::narration {

using contract::TaskStatus;

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Only 0 for both ends means no window; a cut from 0 to 4.5 starts at the film's beginning and
// counts.
bool hasWindow(const cloud_client::NarrateSegment& s) {
  return s.ClipStart != 0 || s.ClipEnd != 0;
}

// The name depends on the id alone, so ids must differ within a task, or cuts running side by side
// would write the same file.
std::string segmentFile(int64_t id) {
  return std::to_string(id) + ".mp4";
}

// Where a segment's cut with its speech laid under it is written.
Result<std::string> spokenCutPath(int64_t id) {
  return config::GetOutputDir(config::kTemp, "segment", segmentFile(id));
}

}  // namespace

// A finished result counts as success even if the task was cancelled meanwhile; otherwise
// cancellation takes precedence over the error's own message.
FinalStatus finalStatus(const Context& context, const Result<std::string>& made) {
  if (made) return {TaskStatus::Success, "剪辑视频成功", *made};
  return {TaskStatus::Fail, context.cancelled() ? "任务已经被停止" : made.error().message(), std::nullopt};
}

Result<std::string> Assembly::ClipNarrator(const ContextPtr& context, cloud_client::ClipNarrate& bundle,
                                           const StageReport& stage) {
  return ProcessVideo(context, bundle, bundle.Segment, stage);
}

// Changes its arguments as it goes: the segments receive durations and cut paths, and the task's
// volume may be raised. Each failure ends the run at once, with the stage named in most messages.
Result<std::string> Assembly::ProcessVideo(const ContextPtr& context, cloud_client::ClipNarrate& bundle,
                                           std::vector<cloud_client::NarrateSegment>& segments,
                                           const StageReport& stage) {
  auto report = [&stage](TaskStatus status, const std::string& message) {
    if (stage) stage(status, message);
  };
  auto& task = bundle.Task;
  if (!task.Video || task.Video->Path.empty()) return fail(errors::make("视频不存在"));
  auto video = media::GetVideoInfo(task.Video->Path);
  if (!video) return fail(errors::wrap("读取视频失败 %w", video.error()));
  video->TargetW = task.Width;
  video->TargetH = task.Height;
  if (auto probed = GetAudioDuration(segments); !probed) return fail(errors::wrap("读取音频失败 %w", probed.error()));
  ParseStartAndEndTime(segments, video->D);
  report(TaskStatus::Editing, "剪辑分镜中");

  auto subtitle = cloud_client::decodeSubtitle(task.Subtitle);
  if (!subtitle) return fail(errors::wrap("解析字幕失败 %w", subtitle.error()));
  auto subtitlePath = GenSubTitle(bundle, segments, *subtitle, *video);
  if (!subtitlePath) return fail(errors::wrap("生成字幕失败 %w", subtitlePath.error()));
  // The floor is written into the caller's bundle, so 10 becomes 30 there and the draft export
  // sees 30. The speech volume in cutParams comes from VoiceDeploy instead.
  if (task.Volume < 30) task.Volume = 30;
  if (auto cut = ProcessSegment(context, bundle, segments, *subtitle, *video); !cut) return fail(cut.error());
  report(TaskStatus::Compound, "合成视频中");

  if (task.Target != 3) return ComposeFinalVideo(context, bundle, segments, *subtitle, *subtitlePath);
  report(TaskStatus::ExportDraft, "导出剪映草稿中");
  return exportDraft(bundle, segments, *subtitle, *subtitlePath, *video);
}

// A missing subtitle file is no error here: the draft is then exported with an empty script path.
Result<std::string> Assembly::exportDraft(const cloud_client::ClipNarrate& bundle,
                                          const std::vector<cloud_client::NarrateSegment>& segments,
                                          const media::Subtitle& subtitle, const std::string& subtitlePath,
                                          const media::VideoInfo& source) {
  std::string script;
  if (!subtitlePath.empty() && config::CheckFileExists(subtitlePath)) {
    log::info("使用生成的字幕文件: {}", subtitlePath);
    script = subtitlePath;
  } else {
    log::line("没有找到字幕文件或字幕为空");
  }
  // The source was measured when the assembly began; only other files are probed here.
  const std::string sourcePath = bundle.Task.Video ? bundle.Task.Video->Path : std::string{};
  auto measure = [&](const std::string& path) -> Result<double> {
    if (path == sourcePath) return source.D;
    return media::GetVideoDuration(path);
  };
  auto draft = ExportJianYingDraft(bundle, segments, subtitle, script, measure);
  if (!draft) {
    // A draft that was not written must never be reported as a success.
    log::info("导出剪映草稿失败: {}", draft.error().message());
    return fail(draft.error());
  }
  log::info("剪映草稿已导出到: {}", *draft);
  return draft;
}

// Fills AudioDuration for segments with OST 0 and a speech file, and leaves the others untouched.
// A length already measured is taken over, which saves starting a probe.
Status Assembly::GetAudioDuration(std::vector<cloud_client::NarrateSegment>& segments) {
  std::vector<cloud_client::NarrateSegment*> spoken;
  for (auto& s : segments) {
    if (s.OST != 0 || s.SpeechDir.empty()) continue;
    if (s.MeasuredSpeechSeconds)
      s.AudioDuration = *s.MeasuredSpeechSeconds;
    else
      spoken.push_back(&s);
  }
  std::mutex mutex;
  std::optional<Error> first;
  // Each worker writes to its own segment, so the lock covers only the shared error. With several
  // failures, the one that takes the lock first is reported.
  parallel::forEachBounded(spoken, kProbeSlots, [&](cloud_client::NarrateSegment* target) {
    auto seconds = media::GetVideoDuration(target->SpeechDir);
    if (seconds) {
      target->AudioDuration = *seconds;
      return;
    }
    std::lock_guard lock{mutex};
    if (!first) first = seconds.error();
  });
  if (first) return fail(*first);
  return {};
}

// An empty path with success means that no segment gave any text; callers must treat it as "no
// subtitles", not as a failure.
Result<std::string> Assembly::GenSubTitle(const cloud_client::ClipNarrate& bundle,
                                          const std::vector<cloud_client::NarrateSegment>& segments,
                                          media::Subtitle& subtitle, const media::VideoInfo& video) {
  const bool subtitleNarration = bundle.Task.Plan == 3;
  std::string text;
  for (const auto& s : segments) {
    if (!hasWindow(s)) continue;
    // Segments with OST 1 get subtitles only under plan 3.
    if (s.OST == 1 && !subtitleNarration) continue;
    if (s.Narration.empty()) continue;
    // Text follows the speech where its length is known: with OST 0, 3.2 seconds of speech in a 5
    // second window are spread over 3.2 seconds. In other cases the window's 5 seconds count.
    double duration = s.OST == 0 && s.AudioDuration > 0 ? s.AudioDuration : s.ClipEnd - s.ClipStart;
    if (duration < 0.1) continue;
    auto lines = media::AutoCalculate(s.Narration, 30, true, subtitleNarration, s.NewStart, duration);
    // The first argument stays true until a call has returned some text, so skipped segments at
    // the start do not use it up.
    text += media::CreateCustomASS(text.empty(), lines, subtitle, video, false);
  }
  if (text.empty()) return std::string{};
  auto path = config::GetOutputDir(config::kTemp, "subtitle", std::to_string(bundle.Task.ID) + ".ass");
  if (!path) return fail(errors::wrap("生成字幕临时文件失败：%w", path.error()));
  if (auto written = file_io::writeAll(*path, std::string{kBom} + text, 0644); !written) {
    return fail(errors::wrap("写入字幕临时文件失败：%w", written.error()));
  }
  return *path;
}

// Chooses the encoder once for all cuts, stores it in `video` for the jobs to read, and leaves
// each cut's path in its segment's TempPath. Segments without a window are skipped and get no
// path.
Status Assembly::ProcessSegment(const ContextPtr& context, const cloud_client::ClipNarrate& bundle,
                                std::vector<cloud_client::NarrateSegment>& segments, const media::Subtitle& subtitle,
                                media::VideoInfo& video) {
  auto encoder = media::GetGPUAcceleration(settings_);
  video.CV = encoder.Name;
  video.Preset = encoder.Preset;
  std::vector<cloud_client::NarrateSegment*> windows;
  for (auto& s : segments) {
    if (hasWindow(s))
      windows.push_back(&s);
    else
      log::println("跳过片段", s.ID, s.Start, s.End);
  }
  // Each cut is a short tool run that spends much of its time starting, seeking and muxing on one
  // core, so a few side by side keep the machine busy; every cut writes a file named after its segment.
  // A draft's cuts on a hardware encoder stay one at a time: such encoders allow few sessions at once.
  const bool softwareCuts = bundle.Task.Target != 3 || video.CV == "libx264";
  const size_t slots = softwareCuts ? cutSlots() : 1;
  auto jobs = cutJobs(bundle, windows, slots, video);
  std::mutex mutex;
  std::optional<Error> first;
  const bool complete = parallel::forEachBounded(
      jobs, slots,
      [&](const std::vector<cloud_client::NarrateSegment*>& job) {
        // The cutting runs outside the lock; taking the lock earlier would make the jobs run one
        // after another.
        auto paths = clipJob(context, bundle, job, subtitle, video);
        std::lock_guard lock{mutex};
        if (!paths) {
          if (!first) first = paths.error();
          return;
        }
        // clipJob answers one path per segment in the job's order, so equal indexes belong
        // together.
        for (size_t i = 0; i < job.size(); ++i) job[i]->TempPath = (*paths)[i];
      },
      [&] {
        std::lock_guard lock{mutex};
        return first.has_value() || context->cancelled();
      });
  // The error is looked at before `complete`, because an error also stops the loop early and would
  // otherwise be reported as a cancellation.
  if (first) return fail(*first);
  if (!complete) {
    log::line("视频剪辑任务已取消");
    return fail(errors::make("视频剪辑已取消"));
  }
  return {};
}

size_t Assembly::cutSlots() {
  // hardware_concurrency may answer 0 when the count is unknown; the lower bound turns that into 2
  // slots. The upper bound must not be below 2, or clamp is undefined.
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 2, kMostCutsAtOnce);
}

// Segments that cannot share a run become jobs of one; the spoken ones are divided, in order, by
// the sizes from runSizes. For five spoken segments and sizes 3 and 2, the first job takes
// segments one to three and the second the rest.
std::vector<std::vector<cloud_client::NarrateSegment*>> Assembly::cutJobs(
    const cloud_client::ClipNarrate& bundle, const std::vector<cloud_client::NarrateSegment*>& windows, size_t slots,
    const media::VideoInfo& video) {
  std::vector<std::vector<cloud_client::NarrateSegment*>> jobs;
  std::vector<cloud_client::NarrateSegment*> spoken;
  for (auto* s : windows) {
    if (sharesRuns(bundle, *s))
      spoken.push_back(s);
    else
      jobs.push_back({s});
  }
  auto next = spoken.begin();
  // The sizes must add up to exactly the number of spoken segments: more would run past the end of
  // the list, fewer would leave segments without a cut.
  for (size_t size : runSizes(spoken.size(), slots, cutsPerRun(video.W, video.H))) {
    jobs.emplace_back(next, next + static_cast<std::ptrdiff_t>(size));
    next += static_cast<std::ptrdiff_t>(size);
  }
  return jobs;
}

// Decides both the grouping in cutJobs and the route in clipJob, so the two always agree on which
// segments go through the shared run.
bool Assembly::sharesRuns(const cloud_client::ClipNarrate& bundle, const cloud_client::NarrateSegment& segment) {
  return bundle.Task.Target != 3 && segment.OST != 1 && !segment.SpeechDir.empty();
}

Result<std::vector<std::string>> Assembly::clipJob(const ContextPtr& context, const cloud_client::ClipNarrate& bundle,
                                                   const std::vector<cloud_client::NarrateSegment*>& job,
                                                   const media::Subtitle& subtitle, const media::VideoInfo& video) {
  // A lone spoken segment of a composition still takes the shared route below; only segments that
  // fail sharesRuns go to ClipSegment.
  if (job.size() == 1 && !sharesRuns(bundle, *job.front())) {
    auto path = ClipSegment(context, bundle, *job.front(), subtitle, video);
    if (!path) return fail(path.error());
    return std::vector<std::string>{*path};
  }
  media::ScratchFiles cleanup;
  std::vector<media::SpeechCut> cuts;
  for (const auto* segment : job) {
    auto params = cutParams(bundle, *segment, subtitle);
    if (!params) return fail(params.error());
    // Must come before the move further down, which leaves params->Output without its path.
    // Registering it this early also removes the plain cuts when a later step fails.
    cleanup.add(params->Output);
    auto merged = spokenCutPath(segment->ID);
    if (!merged) return fail(merged.error());
    cuts.push_back({.params = std::move(*params), .output = *merged});
  }
  if (auto made = media::ClipScratchCutsWithSpeech(context, cuts, video.CV); !made) return fail(made.error());
  std::vector<std::string> paths;
  for (const auto& cut : cuts) paths.push_back(cut.output);
  return paths;
}

// Gathers what one cut needs. OST 1 segments get neither blur nor speech, so the cut keeps the
// source's own sound and picture. Output is the plain cut in segment/temp, apart from the spoken
// cut of the same name in segment.
Result<media::ClipParams> Assembly::cutParams(const cloud_client::ClipNarrate& bundle,
                                              const cloud_client::NarrateSegment& segment,
                                              const media::Subtitle& subtitle) {
  media::ClipParams params{.ID = segment.ID,
                           .Input = bundle.Task.Video ? bundle.Task.Video->Path : std::string{},
                           .Start = segment.ClipStart,
                           .End = segment.ClipEnd,
                           .Blur = segment.OST == 1 ? 0 : subtitle.Blur,
                           .BlurTop = subtitle.BlurTop,
                           .BlurHeight = subtitle.BlurHeight};
  if (segment.OST != 1) {
    if (!segment.SpeechDir.empty()) params.Speech = segment.SpeechDir;
    // Voice settings that cannot be decoded are passed over, leaving Volume unset; ClipSegment
    // then merges at 100.
    if (auto deploy = cloud_client::decodeVoiceDeploy(bundle.Task.VoiceDeploy)) params.Volume = deploy->Volume;
  }
  auto plain = config::GetOutputDir(config::kTemp, "segment/temp", segmentFile(segment.ID));
  if (!plain) return fail(plain.error());
  params.Output = *plain;
  return params;
}

Result<std::string> Assembly::ClipSegment(const ContextPtr& context, const cloud_client::ClipNarrate& bundle,
                                          cloud_client::NarrateSegment segment, const media::Subtitle& subtitle,
                                          const media::VideoInfo& video) {
  auto made = cutParams(bundle, segment, subtitle);
  if (!made) return fail(made.error());
  const media::ClipParams& params = *made;
  const std::string plain = params.Output;
  // A composition encodes every cut once more, so its cuts are lossless scratch files; only the draft
  // target hands its cuts on as they are.
  const bool composing = bundle.Task.Target != 3;
  // Without speech to add, the plain cut is itself the result, so it is returned before any
  // cleanup is set up that would delete it.
  if (segment.OST == 1 || !params.Speech) {
    auto cut =
        composing ? media::ClipScratchCut(context, params, video.CV) : media::ClipVideoClips(context, params, video.CV);
    if (!cut) return fail(cut.error());
    return plain;
  }

  media::ScratchFiles cleanup;
  cleanup.add(plain);
  auto merged = spokenCutPath(segment.ID);
  if (!merged) return fail(merged.error());
  if (composing) {
    if (auto made = media::ClipScratchCutWithSpeech(context, params, video.CV, *merged); !made) {
      return fail(made.error());
    }
    return *merged;
  }
  // The picture is cut first because the merge reads that file and copies its video stream. The
  // plain cut is deleted when the function returns, after the merge has finished.
  if (auto cut = media::ClipVideoClips(context, params, video.CV); !cut) return fail(cut.error());
  auto laid = media::MergeVideoAndAudio(context, plain, *params.Speech, *merged, params.Volume.value_or(100));
  if (!laid) return fail(laid.error());
  return *merged;
}

// Joins the existing cuts in segment order into the output file. The cuts are deleted on return,
// whether or not the composition succeeded, so a second attempt has to cut again.
Result<std::string> Assembly::ComposeFinalVideo(const ContextPtr& context, const cloud_client::ClipNarrate& bundle,
                                                const std::vector<cloud_client::NarrateSegment>& segments,
                                                const media::Subtitle& subtitle, const std::string& subtitlePath) {
  media::ScratchFiles cleanup;
  std::vector<media::ComposeInput> inputs;
  for (const auto& s : segments) {
    // Segments skipped during cutting have no path and drop out here; a path whose file is gone is
    // left out too.
    if (s.TempPath.empty() || !config::CheckFileExists(s.TempPath)) continue;
    cleanup.add(s.TempPath);
    // A cut with speech laid under it has sound; a cut that kept the source's sound has it only when
    // the source has, which the composition asks of the file.
    bool spoken = s.OST != 1 && !s.SpeechDir.empty();
    inputs.push_back({.path = s.TempPath, .hasSound = spoken ? std::optional<bool>{true} : std::nullopt});
  }
  if (inputs.empty()) return fail(errors::make("分镜不存在"));

  auto name = names_.GenerateOutputFileName(bundle);
  if (!name) return fail(name.error());
  auto output = config::GetOutputDir(config::kOutput, "", name->name());
  if (!output) return fail(output.error());
  const auto& task = bundle.Task;
  // A music file that does not exist is no error; the film is then composed without music.
  std::string music = !task.Bgm.empty() && config::CheckFileExists(task.Bgm) ? task.Bgm : std::string{};
  // The position "nosubtitle" keeps the text out of the picture even when a subtitle file was
  // written.
  std::string burnt = subtitle.Position == "nosubtitle" ? std::string{} : subtitlePath;
  if (!burnt.empty()) cleanup.add(burnt);

  auto composed = media::ComposeSegments(context, settings_, inputs, *output, music, task.BgmVolume, burnt);
  if (!composed) return fail(composed.error());
  return *output;
}

}  // namespace mireval::narration
