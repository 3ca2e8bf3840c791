/*
 * Maps the records of a narration task to and from the cloud's JSON keys. Each record has one
 * visitFields list pairing keys with members, and its from_json and to_json both run over that
 * list, so reading and writing can't drift apart. Nested records are converted by their own pair
 * of functions. The two decode helpers parse the JSON text that a task carries inside strings.
 */
#include "cloud_client/narrate_records.hpp"

#include "cloud_client/record_fields.hpp"

namespace mireval::cloud_client {

// R is the plain record when decoding and its const form when encoding, which lets one list serve
// both directions.
template <RecordOf<Material> R, class F>
void visitFields(R& m, F&& f) {
  f("id", m.ID);
  f("type", m.Type);
  f(OmitEmpty{"remarks"}, m.Remarks);
  f(OmitEmpty{"path"}, m.Path);
  f("status", m.Status);
}

template <RecordOf<struct Voice> R, class F>
void visitFields(R& v, F&& f) {
  f("id", v.ID);
  f("pt", v.PT);
  f("model", v.Model);
  f("name", v.Name);
  // The member shares its struct's name, which C++ allows only while the struct declares no
  // constructor of its own.
  f("voice", v.Voice);
  f("emotion", v.Emotion);
  f("demo", v.Demo);
}

template <RecordOf<NarrateTask> R, class F>
void visitFields(R& t, F&& f) {
  f("id", t.ID);
  f("userid", t.Userid);
  f("videoid", t.VideoId);
  f("target", t.Target);
  f("plan", t.Plan);
  f("describe", t.Describe);
  f("introduce", t.Introduce);
  f("status", t.Status);
  f("message", t.Message);
  // Stays a string here, as does "voicedeploy": the JSON text inside is not looked at until a
  // decode helper is called, so a malformed one does not stop the task from decoding.
  f("subtitle", t.Subtitle);
  f("voicetype", t.VoiceType);
  f("voiceid", t.VoiceID);
  f("voicerate", t.VoiceRate);
  f("volume", t.Volume);
  f("pitch", t.Pitch);
  f("emotion", t.Emotion);
  f("voicedeploy", t.VoiceDeploy);
  f("bgm", t.Bgm);
  f("bgmvolume", t.BgmVolume);
  f("width", t.Width);
  f("height", t.Height);
  f("path", t.Path);
  f("created_at", t.CreatedAt);
  f("video", t.Video);
}

template <RecordOf<NarrateSegment> R, class F>
void visitFields(R& s, F&& f) {
  f("id", s.ID);
  f("userid", s.Userid);
  f("taskid", s.TaskID);
  f("narration", s.Narration);
  f("duration", s.Duration);
  f("speech", s.Speech);
  f("speechdir", s.SpeechDir);
  f("ost", s.OST);
  f("start", s.Start);
  f("end", s.End);
  f("clipstart", s.ClipStart);
  f("clipend", s.ClipEnd);
  f("newstart", s.NewStart);
  f("temppath", s.TempPath);
  // MeasuredSpeechSeconds is left out on purpose; a member reaches the wire only by being listed
  // here.
  f("audioduration", s.AudioDuration);
}

template <RecordOf<ClipNarrate> R, class F>
void visitFields(R& c, F&& f) {
  f("task", c.Task);
  // The segments decode as part of the bundle, so a wrong type in one of them fails the whole
  // bundle.
  f("segment", c.Segment);
  f("voice", c.Voice);
}

template <RecordOf<VoiceDeploy> R, class F>
void visitFields(R& v, F&& f) {
  f("clone_name", v.CloneName);
  f("spk_audio", v.SpkAudio);
  f("emo_audio", v.EmoAudio);
  // Speed and pitch are strings in this record, although the task's own "pitch" is a number; a
  // numeric member here would not match the text.
  f("speed", v.Speed);
  f("pitch", v.Pitch);
  f("voicerate", v.VoiceRate);
  f("volume", v.Volume);
  f("emotion", v.Emotion);
}

void from_json(const json::Json& j, Material& m) {
  decodeFields(j, m);
}
void to_json(json::OrderedJson& j, const Material& m) {
  encodeFields(j, m);
}
void from_json(const json::Json& j, struct Voice& v) {
  decodeFields(j, v);
}
void to_json(json::OrderedJson& j, const struct Voice& v) {
  encodeFields(j, v);
}
void from_json(const json::Json& j, NarrateTask& t) {
  decodeFields(j, t);
}
void to_json(json::OrderedJson& j, const NarrateTask& t) {
  encodeFields(j, t);
}
void from_json(const json::Json& j, NarrateSegment& s) {
  decodeFields(j, s);
}
void to_json(json::OrderedJson& j, const NarrateSegment& s) {
  encodeFields(j, s);
}
void from_json(const json::Json& j, ClipNarrate& c) {
  decodeFields(j, c);
}
void to_json(json::OrderedJson& j, const ClipNarrate& c) {
  encodeFields(j, c);
}
void from_json(const json::Json& j, VoiceDeploy& v) {
  decodeFields(j, v);
}
void to_json(json::OrderedJson& j, const VoiceDeploy& v) {
  encodeFields(j, v);
}

Result<Subtitle> decodeSubtitle(std::string_view text) {
  // The record belongs to the media toolkit, so its keys are not listed in this namespace.
  return json::decode<Subtitle>(text);
}
Result<VoiceDeploy> decodeVoiceDeploy(std::string_view text) {
  // Missing keys keep their zero values: "{}" decodes without error and gives a Volume of 0, not
  // the 100 that means unchanged.
  return json::decode<VoiceDeploy>(text);
}

}  // namespace mireval::cloud_client
