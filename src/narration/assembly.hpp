// The narration video assembly: from a task bundle whose narration segments have speech files to the
// finished MP4 in output/ (or the editor draft of a draft-target task). Runs on the task's queue worker;
// every media-tool run is bound to the task's context. One instance serves every task; each run reports
// its stages to the reporter its caller hands in and returns its outcome for the caller to report.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "cloud_client/narrate_records.hpp"
#include "config/config.hpp"
#include "contract/task_status.hpp"
#include "media/clip.hpp"
#include "media/probe.hpp"
#include "media/subtitle_ass.hpp"
#include "narration/output_name.hpp"

namespace mireval::narration {

// Reports that a stage of the run began: its status and message. Empty: the run reports nothing.
using StageReport = std::function<void(contract::TaskStatus status, const std::string& message)>;

// The status a finished run is reported with.
struct FinalStatus {
  contract::TaskStatus status;
  std::string message;
  std::optional<std::string> path;
};
// SUCCESS "剪辑视频成功" with the result's path, or FAIL with the error's text ("任务已经被停止" when the
// task was cancelled).
FinalStatus finalStatus(const Context& context, const Result<std::string>& made);

class Assembly {
 public:
  static constexpr int kProbeSlots = 10;
  // Cuts run side by side up to the core count, within [2, kMostCutsAtOnce].
  static constexpr size_t kMostCutsAtOnce = 4;

  Assembly(const config::Settings& settings, OutputNames& names) : settings_{settings}, names_{names} {}

  // The whole assembly: the result's path, or why it failed. Stages go to `stage` as they begin; the
  // final status is the caller's to report (finalStatus).
  Result<std::string> ClipNarrator(const ContextPtr& context, cloud_client::ClipNarrate& bundle,
                                   const StageReport& stage);
  // Probes, computes the windows, writes the subtitles, cuts, then composes (or exports the draft);
  // returns the result's path. `segments` (the bundle's own list) is replaced by the accepted segments.
  Result<std::string> ProcessVideo(const ContextPtr& context, cloud_client::ClipNarrate& bundle,
                                   std::vector<cloud_client::NarrateSegment>& segments, const StageReport& stage);
  // Measures every narration segment's speech (at most 10 probes at once); the first failure is returned.
  Status GetAudioDuration(std::vector<cloud_client::NarrateSegment>& segments);
  // Writes temp/subtitle/TASKID.ass (with a byte-order mark); "" when no segment has subtitle text.
  Result<std::string> GenSubTitle(const cloud_client::ClipNarrate& bundle,
                                  const std::vector<cloud_client::NarrateSegment>& segments, media::Subtitle& subtitle,
                                  const media::VideoInfo& video);
  // Cuts every segment with a window (several at once, see cutSlots); the first failure is returned
  // once the cuts already running have ended, and no further cut starts after a failure or a cancel.
  Status ProcessSegment(const ContextPtr& context, const cloud_client::ClipNarrate& bundle,
                        std::vector<cloud_client::NarrateSegment>& segments, const media::Subtitle& subtitle,
                        media::VideoInfo& video);
  // Cuts one segment and lays its speech under it. The cut of a composition is a lossless scratch file
  // (only the composition's encode is the delivered one); a draft target's cuts have delivered quality.
  Result<std::string> ClipSegment(const ContextPtr& context, const cloud_client::ClipNarrate& bundle,
                                  cloud_client::NarrateSegment segment, const media::Subtitle& subtitle,
                                  const media::VideoInfo& video);
  // Joins the cut segments with music and burnt-in subtitles into output/NAME.mp4 (which appears only
  // once complete), then removes the cuts and the burnt-in subtitle file whatever the outcome. The step
  // called Compound in the task's stages; named apart from the speech synthesis's Compound.
  Result<std::string> ComposeFinalVideo(const ContextPtr& context, const cloud_client::ClipNarrate& bundle,
                                        const std::vector<cloud_client::NarrateSegment>& segments,
                                        const media::Subtitle& subtitle, const std::string& subtitlePath);

 private:
  static size_t cutSlots();
  // The cuts in the order they are made: each spoken cut of a composition shares a run with others
  // (narration/cut_runs.hpp); every other cut is a job of its own.
  static std::vector<std::vector<cloud_client::NarrateSegment*>> cutJobs(
      const cloud_client::ClipNarrate& bundle, const std::vector<cloud_client::NarrateSegment*>& windows, size_t slots,
      const media::VideoInfo& video);
  static bool sharesRuns(const cloud_client::ClipNarrate& bundle, const cloud_client::NarrateSegment& segment);
  // The paths of one job's cuts, in the job's order.
  Result<std::vector<std::string>> clipJob(const ContextPtr& context, const cloud_client::ClipNarrate& bundle,
                                           const std::vector<cloud_client::NarrateSegment*>& job,
                                           const media::Subtitle& subtitle, const media::VideoInfo& video);
  // A segment's cut as the media tools take it, to be written to temp/segment/temp/ID.mp4.
  static Result<media::ClipParams> cutParams(const cloud_client::ClipNarrate& bundle,
                                             const cloud_client::NarrateSegment& segment,
                                             const media::Subtitle& subtitle);
  Result<std::string> exportDraft(const cloud_client::ClipNarrate& bundle,
                                  const std::vector<cloud_client::NarrateSegment>& segments,
                                  const media::Subtitle& subtitle, const std::string& subtitlePath,
                                  const media::VideoInfo& source);

  const config::Settings& settings_;
  OutputNames& names_;
};

}  // namespace mireval::narration
