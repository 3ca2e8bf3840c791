// The editor draft of a draft-target task: an XML project that lays the source video, the narration
// speech, the narration texts and the music on a timeline, saved in output/jianying/ and copied into the
// editor's folders. Times are whole milliseconds (cut toward zero), the source's material duration whole
// seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "cloud_client/narrate_records.hpp"

namespace mireval::narration {

struct JYVideo {
  std::string ID, Name, Path;
  int64_t Duration{0};
  int Width{0}, Height{0};
  std::string Type{"video"};
};
struct JYAudio {
  std::string ID, Name, Path;
  int64_t Duration{0};
  std::string Type{"audio"};
};
struct JYSubtitle {
  std::string ID, Text;
  int64_t Duration{0}, Start{0};
};
struct JYVideoSegment {
  std::string MaterialID;
  int64_t Start{0}, Duration{0}, InPoint{0}, OutPoint{0};
};
struct JYAudioSegment {
  std::string MaterialID;
  int64_t Start{0}, Duration{0}, InPoint{0}, OutPoint{0};
  int Volume{0};
};
struct JianYingDraft {
  std::string Name;
  std::string Version{"1.0"};
  int64_t CreateTime{0};
  std::string CanvasRatio{"16:9"};
  int CanvasWidth{1920}, CanvasHeight{1080};
  std::vector<JYVideo> Videos;
  std::vector<JYAudio> Audios;
  std::vector<JYSubtitle> Subtitles;
  std::vector<JYVideoSegment> VideoTrack;
  std::vector<JYAudioSegment> AudioTrack;
};

// Measures a media file in seconds (the media toolkit's duration probe).
using DurationProbe = std::function<Result<double>(const std::string& path)>;

Result<JianYingDraft> createJianYingDraft(const cloud_client::ClipNarrate& bundle,
                                          const std::vector<cloud_client::NarrateSegment>& segments,
                                          const std::string& subtitlePath, const DurationProbe& probe);
// Indented XML (two spaces), no declaration, every element with a start and an end tag.
std::string encodeDraft(const JianYingDraft& draft);
// Writes output/jianying/jianying_draft_ID.xml; returns its path.
Result<std::string> saveDraftToFile(const JianYingDraft& draft, int64_t taskId);
// The editor's folder: the first existing of its install folders and the two application-data folders,
// else the local application-data one. Never fails.
std::string findJianYingPath();
// Copies the saved draft into the editor's draft/ folder.
Status importToJianYing(const std::string& draftPath);

// The whole export; a failed copy into the editor's folders is only logged.
Result<std::string> ExportJianYingDraft(const cloud_client::ClipNarrate& bundle,
                                        const std::vector<cloud_client::NarrateSegment>& segments,
                                        const std::optional<cloud_client::Subtitle>& subtitle,
                                        const std::string& subtitlePath, const DurationProbe& probe);

}  // namespace mireval::narration
