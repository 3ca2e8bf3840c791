// The narration task bundle as the cloud service writes it ("/aigc/narrate/gettask"). Times are seconds
// as doubles. Decoding follows the record rules: unknown keys ignored, a missing key or null keeps the
// zero value, a wrong type fails. Two records travel as JSON text inside NarrateTask (`Subtitle`,
// `VoiceDeploy`) and are decoded on demand by the helpers below. Each run owns the bundle it fetched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "media/subtitle_ass.hpp"

namespace mireval::cloud_client {

struct Material {
  int64_t ID{0};
  int Type{0};          // 1 = video
  std::string Remarks;  // display name; "remarks" left out when empty
  std::string Path;     // absolute path of the source video; "path" left out when empty
  int Status{0};
};
void from_json(const json::Json& j, Material& m);
void to_json(json::OrderedJson& j, const Material& m);

struct Voice {
  int64_t ID{0};  // sent as "id" with every synthesis request
  int PT{0};
  std::string Model;
  std::string Name;
  std::string Voice;  // the provider's voice code
  std::string Emotion;
  std::string Demo;
};
void from_json(const json::Json& j, struct Voice& v);
void to_json(json::OrderedJson& j, const struct Voice& v);

struct NarrateTask {
  int64_t ID{0};
  int64_t Userid{0};
  int64_t VideoId{0};
  int Target{0};  // 3 = JianYing draft, anything else = composed MP4
  int Plan{0};    // 3 = subtitle narration
  std::string Describe;
  std::string Introduce;
  std::string Status;
  std::string Message;
  std::string Subtitle;  // JSON text of a Subtitle record: decodeSubtitle()
  int VoiceType{0};      // 1 catalogue voice, 2 cloned voice
  int64_t VoiceID{0};
  double VoiceRate{0};
  int Volume{0};
  double Pitch{0};
  std::string Emotion;
  std::string VoiceDeploy;  // JSON text of a VoiceDeploy record: decodeVoiceDeploy()
  std::string Bgm;
  int BgmVolume{0};
  int Width{0};
  int Height{0};
  std::string Path;
  std::string CreatedAt;
  std::optional<Material> Video;
};
void from_json(const json::Json& j, NarrateTask& t);
void to_json(json::OrderedJson& j, const NarrateTask& t);

struct NarrateSegment {
  int64_t ID{0};
  int64_t Userid{0};
  int64_t TaskID{0};
  std::string Narration;
  int Duration{0};
  std::string Speech;
  std::string SpeechDir;
  int OST{0};  // 1 = the source sound stays
  double Start{0};
  double End{0};
  double ClipStart{0};
  double ClipEnd{0};
  double NewStart{0};
  std::string TempPath;
  double AudioDuration{0};
  // The speech length this run measured when it wrote SpeechDir; local only, never sent nor read.
  std::optional<double> MeasuredSpeechSeconds;
};
void from_json(const json::Json& j, NarrateSegment& s);
void to_json(json::OrderedJson& j, const NarrateSegment& s);

struct ClipNarrate {
  NarrateTask Task;
  std::vector<NarrateSegment> Segment;
  std::optional<struct Voice> Voice;  // "voice": null or missing → absent
};
void from_json(const json::Json& j, ClipNarrate& c);
void to_json(json::OrderedJson& j, const ClipNarrate& c);

struct VoiceDeploy {
  std::string CloneName;
  std::string SpkAudio;
  std::string EmoAudio;
  std::string Speed;
  std::string Pitch;
  double VoiceRate{0};
  int Volume{0};  // percent, 100 = unchanged
  std::string Emotion;
};
void from_json(const json::Json& j, VoiceDeploy& v);
void to_json(json::OrderedJson& j, const VoiceDeploy& v);

// The subtitle look travels in the task as JSON text; the media toolkit, which lays the subtitles out,
// owns the record.
using Subtitle = media::Subtitle;

// Decode the JSON text held in NarrateTask::Subtitle / ::VoiceDeploy. An empty or malformed text fails
// with the decoder's error; callers wrap it in their own message.
Result<Subtitle> decodeSubtitle(std::string_view text);
Result<VoiceDeploy> decodeVoiceDeploy(std::string_view text);

}  // namespace mireval::cloud_client
