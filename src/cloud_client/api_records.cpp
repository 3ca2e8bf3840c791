/*
 * Maps the request and answer records to JSON and back. Most records have a visitFields template
 * naming their keys once, and their to_json and from_json just hand over to encodeFields and
 * decodeFields. A new field on such a record therefore needs one new line in its list. IdRequest,
 * GenRequest and VoiceResponse are written by hand and only encoded.
 */
#include "cloud_client/api_records.hpp"

#include "base/crypto.hpp"
#include "cloud_client/record_fields.hpp"

namespace mireval::cloud_client {

// The list fixes both the key names and the order in which they are written, for this record and
// the ones below.
template <RecordOf<UpdateVoicePath> R, class F>
void visitFields(R& r, F&& f) {
  f("id", r.id);
  f("path", r.path);
}

// The elements of segment are records of their own and follow the UpdateVoicePath list above.
template <RecordOf<UpdateNarrateSpeechRequest> R, class F>
void visitFields(R& r, F&& f) {
  f("taskid", r.taskid);
  f("segment", r.segment);
}

template <RecordOf<FilesData> R, class F>
void visitFields(R& r, F&& f) {
  f("id", r.id);
  f("url", r.url);
}

// Both lists are optional, so an absent one is written as null, while a present but empty one is
// an empty array.
template <RecordOf<UploadFiles> R, class F>
void visitFields(R& r, F&& f) {
  f("video_files", r.video_files);
  f("audio_file", r.audio_file);
}

template <RecordOf<ParseVideo> R, class F>
void visitFields(R& r, F&& f) {
  f("id", r.id);
  f("duration", r.duration);
  f("files", r.files);
}

template <RecordOf<UploadTokenRequest> R, class F>
void visitFields(R& r, F&& f) {
  f("upload_type", r.upload_type);
  f("file_name", r.file_name);
  f("file_size", r.file_size);
}

template <RecordOf<NarrateTaskStatus> R, class F>
void visitFields(R& r, F&& f) {
  f("taskid", r.taskid);
  f("status", r.status);
  f("message", r.message);
  f("path", r.path);
}

// The id is written even when 0; the other keys appear only with text. A record with id 7 and path
// "a.mp4" gives {"id":7,"path":"a.mp4"}.
template <RecordOf<UpdateNarrateVideo> R, class F>
void visitFields(R& r, F&& f) {
  f("id", r.id);
  f(OmitEmpty{"remarks"}, r.remarks);
  f(OmitEmpty{"path"}, r.path);
  f(OmitEmpty{"parsename"}, r.parsename);
  f(OmitEmpty{"parseurl"}, r.parseurl);
}

template <RecordOf<TokenData> R, class F>
void visitFields(R& r, F&& f) {
  f("server_id", r.server_id);
  f("server_url", r.server_url);
  f("token", r.token);
}

// Only geminikey may be missing from the output; an empty alikey is still written as an empty
// string.
template <RecordOf<CfUrl> R, class F>
void visitFields(R& r, F&& f) {
  f("serverurl", r.serverurl);
  f("token", r.token);
  f("status", r.status);
  f(OmitEmpty{"geminikey"}, r.geminikey);
  f("alikey", r.alikey);
}

// The outer braces form the object and the inner ones its single pair: id 5 gives {"id":5}.
void to_json(json::OrderedJson& j, const IdRequest& r) {
  j = {{"id", r.id}};
}

// The JSON library finds these converters through the record's namespace, so they must stay in the
// same namespace as the types.
void to_json(json::OrderedJson& j, const UpdateVoicePath& r) {
  encodeFields(j, r);
}
void from_json(const json::Json& j, UpdateVoicePath& r) {
  decodeFields(j, r);
}
void to_json(json::OrderedJson& j, const UpdateNarrateSpeechRequest& r) {
  encodeFields(j, r);
}
void from_json(const json::Json& j, UpdateNarrateSpeechRequest& r) {
  decodeFields(j, r);
}
void to_json(json::OrderedJson& j, const FilesData& r) {
  encodeFields(j, r);
}
void from_json(const json::Json& j, FilesData& r) {
  decodeFields(j, r);
}
void to_json(json::OrderedJson& j, const UploadFiles& r) {
  encodeFields(j, r);
}
void from_json(const json::Json& j, UploadFiles& r) {
  decodeFields(j, r);
}
void to_json(json::OrderedJson& j, const ParseVideo& r) {
  encodeFields(j, r);
}
void from_json(const json::Json& j, ParseVideo& r) {
  decodeFields(j, r);
}
void to_json(json::OrderedJson& j, const UploadTokenRequest& r) {
  encodeFields(j, r);
}
void from_json(const json::Json& j, UploadTokenRequest& r) {
  decodeFields(j, r);
}
void to_json(json::OrderedJson& j, const NarrateTaskStatus& r) {
  encodeFields(j, r);
}
void to_json(json::OrderedJson& j, const UpdateNarrateVideo& r) {
  encodeFields(j, r);
}
void from_json(const json::Json& j, UpdateNarrateVideo& r) {
  decodeFields(j, r);
}
void to_json(json::OrderedJson& j, const TokenData& r) {
  encodeFields(j, r);
}
void from_json(const json::Json& j, TokenData& r) {
  decodeFields(j, r);
}
void to_json(json::OrderedJson& j, const CfUrl& r) {
  encodeFields(j, r);
}
void from_json(const json::Json& j, CfUrl& r) {
  decodeFields(j, r);
}

// Written by hand because clone_name is optional yet omitted, while the other optionals become
// null. With no id, segmentid 12 and an empty clone_name the result is
// {"id":null,"segmentid":12,"emo_text":null}.
void to_json(json::OrderedJson& j, const GenRequest& r) {
  // Starts from an empty object, dropping whatever j held. The statements below then set the key
  // order.
  j = json::OrderedJson::object();
  putOrNull(j, "id", r.id);
  j["segmentid"] = r.segmentid;
  // Tests for presence before looking at the text, so absent and empty end the same way: no key.
  if (r.clone_name && !r.clone_name->empty()) j["clone_name"] = *r.clone_name;
  putOrNull(j, "emo_text", r.emo_text);
}

void to_json(json::OrderedJson& j, const VoiceResponse& r) {
  j = json::OrderedJson::object();
  // Raw audio bytes aren't valid text for a JSON string, hence the encoding. It lengthens the
  // data: 3000 bytes become 4000 characters.
  j["AudioData"] = crypto::base64Encode(r.AudioData);
  j["ContentType"] = r.ContentType;
  // Copied from the record, not measured from the encoded text above.
  j["Size"] = r.Size;
  j["SegmentID"] = r.SegmentID;
}

}  // namespace mireval::cloud_client
