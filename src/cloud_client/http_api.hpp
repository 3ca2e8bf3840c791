// The cloud API facade: the page's pass-through operations and one wrapper per endpoint the backend uses.
// The generic operations read the token file at the start of every call (a login takes effect at once);
// RequestUploadToken and GetCfUrl use the shared requester. A refused login (HTTP 401 or envelope status
// 99, as each operation says) emits "loginEmit" with one null argument, once per refused call.
// Thread-safe: calls are independent and may run in parallel from any thread. Nothing is retried here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/context.hpp"
#include "cloud_client/api.hpp"
#include "cloud_client/api_records.hpp"
#include "cloud_client/narrate_records.hpp"
#include "contract/task_status.hpp"
#include "events/event_bus.hpp"

namespace mireval::cloud_client {

class HttpApi {
 public:
  // Both must outlive the facade. `shared` is the process-wide requester (its token replaced by a login).
  HttpApi(API& shared, events::EventBus& bus) : shared_{shared}, bus_{bus} {}

  API& shared() { return shared_; }

  // The page's pass-through: the envelope whatever its status (99 also emits "loginEmit"); on a failed
  // exchange the local status record with status 1 and the error's text (401 also emits "loginEmit").
  Answer POST(const std::string& path, const Body& body);
  // As POST, but never emits "loginEmit".
  Answer PUT(const std::string& path, const Body& body);
  // The envelope as JSON, or the failed exchange's error text as a bare JSON text. Never emits.
  json::OrderedJson GET(const std::string& path);
  // The envelope (any status; 99 emits "loginEmit") or the failed exchange's error (401 emits).
  Result<Resp> XTPOST(const std::string& path, const Body& body);
  // The body bytes of a 200 answer; 401 emits "loginEmit"; any other status fails with
  // "请求失败，状态码：<status>". Cancelling `context` aborts the exchange at once.
  Result<std::string> XTPOSTRaw(const ContextPtr& context, const std::string& path, const Body& body);

  Result<ClipNarrate> GetNarrateTask(int64_t taskId);
  Status UpdateVoicePath(const UpdateNarrateSpeechRequest& request);
  // The status turns into its wire text here, on its way out.
  Status UpdateNarrateTaskStatus(int64_t taskId, contract::TaskStatus status, std::optional<std::string> message,
                                 std::optional<std::string> path);
  Status ParseVideo(const cloud_client::ParseVideo& request);
  Status UpdateVideoMaterial(const UpdateNarrateVideo& request);
  Result<TokenData> RequestUploadToken(const UploadTokenRequest& request);
  // The CfUrl with its token decrypted with the key derived from the shared requester's token.
  Result<CfUrl> GetCfUrl(bool openProxy);
  // The speech of one segment; any failure reads "生成语音失败:<cause>" with the cause attached.
  Result<VoiceResponse> GenWithMeta(const ContextPtr& context, std::optional<int64_t> voiceId, int64_t segmentId,
                                    std::optional<std::string> cloneName);

 private:
  API callRequester() const;
  void emitLoginRefused();
  // One exchange with the token read for this call; with `signalRefusal` a 401 or a status 99 emits.
  Reply send(const std::string& method, const std::string& path, const Body& body, bool signalRefusal);
  Status postExpectingSuccess(const std::string& path, const Body& body, const char* exchangeFailure, bool keepCause);

  API& shared_;
  events::EventBus& bus_;
};

// Decrypts the token of a CfUrl: key = the 32 hexadecimal characters of MD5(loginToken) taken as bytes,
// IV = the key's first 16 bytes, AES-256-CBC over the Base64-decoded text, then the last byte's value of
// padding dropped. An empty login token fails as an invalid key size.
Result<std::string> decryptCfToken(std::string_view encrypted, std::string_view loginToken);

}  // namespace mireval::cloud_client
