// The records the client sends to the cloud service's endpoints and the ones it decodes from their `data`.
// Field names are the JSON keys' record names; each to_json writes the keys in the endpoint's order and
// keeps its presence rule: "or null" fields are std::optional written as null, "omitted" fields are left
// out when empty. Requests the page can pass through a bound operation also decode by the record rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace mireval::cloud_client {

struct IdRequest {
  int64_t id{0};
};
void to_json(json::OrderedJson& j, const IdRequest& r);

struct UpdateVoicePath {
  int64_t id{0};     // segment id
  std::string path;  // where that segment's speech file is stored
};
void to_json(json::OrderedJson& j, const UpdateVoicePath& r);
void from_json(const json::Json& j, UpdateVoicePath& r);

struct UpdateNarrateSpeechRequest {
  int64_t taskid{0};
  std::vector<UpdateVoicePath> segment;
};
void to_json(json::OrderedJson& j, const UpdateNarrateSpeechRequest& r);
void from_json(const json::Json& j, UpdateNarrateSpeechRequest& r);

struct FilesData {
  int64_t id{0};
  std::string url;
};
void to_json(json::OrderedJson& j, const FilesData& r);
void from_json(const json::Json& j, FilesData& r);

struct UploadFiles {
  std::optional<std::vector<FilesData>> video_files;  // or null
  std::optional<std::vector<FilesData>> audio_file;   // or null
};
void to_json(json::OrderedJson& j, const UploadFiles& r);
void from_json(const json::Json& j, UploadFiles& r);

struct ParseVideo {
  int64_t id{0};        // material id
  int64_t duration{0};  // whole seconds, the fraction cut off
  UploadFiles files;
};
void to_json(json::OrderedJson& j, const ParseVideo& r);
void from_json(const json::Json& j, ParseVideo& r);

struct UploadTokenRequest {
  int upload_type{0};
  std::string file_name;
  int64_t file_size{0};
};
void to_json(json::OrderedJson& j, const UploadTokenRequest& r);
void from_json(const json::Json& j, UploadTokenRequest& r);

struct NarrateTaskStatus {
  int64_t taskid{0};
  std::string status;
  std::optional<std::string> message;  // or null
  std::optional<std::string> path;     // or null
};
void to_json(json::OrderedJson& j, const NarrateTaskStatus& r);

struct GenRequest {
  std::optional<int64_t> id;  // or null: the bundle has no voice
  int64_t segmentid{0};
  std::optional<std::string> clone_name;  // omitted when absent or empty
  std::optional<std::string> emo_text;    // or null (this program never sets it)
};
void to_json(json::OrderedJson& j, const GenRequest& r);

struct UpdateNarrateVideo {
  int64_t id{0};
  std::string remarks;  // omitted when empty, like the three below
  std::string path;
  std::string parsename;
  std::string parseurl;
};
void to_json(json::OrderedJson& j, const UpdateNarrateVideo& r);
void from_json(const json::Json& j, UpdateNarrateVideo& r);

// Decoded from the `data` of "/aigc/file/gettoken".
struct TokenData {
  int64_t server_id{0};
  std::string server_url;  // the upload server
  std::string token;       // the upload token
};
void to_json(json::OrderedJson& j, const TokenData& r);
void from_json(const json::Json& j, TokenData& r);

// Decoded from the `data` of "/aigc/config/transfer/url"; `token` arrives encrypted (see HttpApi::GetCfUrl).
struct CfUrl {
  std::string serverurl;
  std::string token;
  int status{0};
  std::string geminikey;  // omitted when empty
  std::string alikey;
};
void to_json(json::OrderedJson& j, const CfUrl& r);
void from_json(const json::Json& j, CfUrl& r);

// The synthesised speech of one segment; built locally, never sent. AudioData reaches the page as Base64.
struct VoiceResponse {
  std::string AudioData;
  std::string ContentType;
  int64_t Size{0};
  int64_t SegmentID{0};
};
void to_json(json::OrderedJson& j, const VoiceResponse& r);

}  // namespace mireval::cloud_client
