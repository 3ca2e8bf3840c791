/*
 * Carries calls to the cloud API and turns the replies into page answers, envelopes, raw bytes or
 * typed records. The generic operations build a requester for each call, and the typed wrappers
 * mostly rest on XTPOST or XTPOSTRaw, which also announce a refused login on the event bus. The
 * upload token and the transfer URL go through the shared requester instead.
 */
#include "cloud_client/http_api.hpp"

#include "base/crypto.hpp"
#include "config/paths.hpp"
#include "config/token.hpp"

namespace mireval::cloud_client {
namespace {

template <class R>
Body bodyOf(const R& record) {
  return Body{json::OrderedJson(record)};
}

constexpr bool kSignalRefusal = true;

}  // namespace

// Returned by value, so parallel calls each have their own requester. It shares only the base URL
// with shared_; the token is the stored one, not the one shared_ holds.
API HttpApi::callRequester() const {
  return API{shared_.baseUrl(), config::GetUserToken()};
}

void HttpApi::emitLoginRefused() {
  bus_.emit(contract::Event::LoginEmit, {json::Json(nullptr)});
}

Reply HttpApi::send(const std::string& method, const std::string& path, const Body& body, bool signalRefusal) {
  auto reply = callRequester().Request(method, path, body);
  if (signalRefusal) {
    // A decoded envelope decides alone: one with status 1 emits nothing even if the HTTP status is
    // 401. The HTTP status counts only when there is no envelope.
    bool refused = reply.envelope ? reply.envelope->status == kStatusLoginRefused : reply.status == 401;
    if (refused) emitLoginRefused();
  }
  return reply;
}

namespace {
Answer answerOf(Reply reply) {
  if (!reply.envelope) return Answer{localFailure(reply.envelope.error().message())};
  return Answer{std::move(*reply.envelope)};
}
}  // namespace

Answer HttpApi::POST(const std::string& path, const Body& body) {
  return answerOf(send("POST", path, body, kSignalRefusal));
}

Answer HttpApi::PUT(const std::string& path, const Body& body) {
  return answerOf(send("PUT", path, body, false));
}

json::OrderedJson HttpApi::GET(const std::string& path) {
  auto reply = send("GET", path, std::nullopt, false);
  // The text becomes a JSON string, so a caller can tell a failure from an envelope, which is an
  // object.
  if (!reply.envelope) return reply.envelope.error().message();
  return *reply.envelope;
}

Result<Resp> HttpApi::XTPOST(const std::string& path, const Body& body) {
  return send("POST", path, body, kSignalRefusal).envelope;
}

Result<std::string> HttpApi::XTPOSTRaw(const ContextPtr& context, const std::string& path, const Body& body) {
  // This exchange needs the context and the undecoded body, so it bypasses send and has to check
  // for a refused login itself.
  auto reply = callRequester().RequestBinary(context, "POST", path, body);
  if (!reply.body) return fail(reply.body.error());
  // A 401 emits and then also fails through the status check below, so the caller still gets an
  // error.
  if (reply.status == 401) emitLoginRefused();
  if (reply.status != 200) return fail(errors::format("请求失败，状态码：{}", reply.status));
  return std::move(*reply.body);
}

// Keeps two failures apart: an exchange that failed reports exchangeFailure, with the cause
// attached if keepCause is set, while an envelope with any status but success reports the cloud's
// own message alone.
Status HttpApi::postExpectingSuccess(const std::string& path, const Body& body, const char* exchangeFailure,
                                     bool keepCause) {
  auto envelope = XTPOST(path, body);
  if (!envelope) {
    return fail(keepCause ? errors::wrap(exchangeFailure, envelope.error()) : errors::make(exchangeFailure));
  }
  if (envelope->status != kStatusSuccess) return fail(errors::make(envelope->msg));
  return {};
}

Result<ClipNarrate> HttpApi::GetNarrateTask(int64_t taskId) {
  ClipNarrate bundle;
  // ParseResponse takes the result of the exchange whole, so the one check below covers a failed
  // exchange as well as an answer it can't decode.
  auto parsed = ParseResponse(bundle, XTPOST("/aigc/narrate/gettask", bodyOf(IdRequest{taskId})));
  if (!parsed) return fail(parsed.error());
  return bundle;
}

Status HttpApi::UpdateVoicePath(const UpdateNarrateSpeechRequest& request) {
  // With keepCause false the caller sees only this fixed text, without the underlying error.
  return postExpectingSuccess("/aigc/narrate/updatevoicepath", bodyOf(request), "更新音频保存地址失败", false);
}

Status HttpApi::UpdateNarrateTaskStatus(int64_t taskId, contract::TaskStatus status, std::optional<std::string> message,
                                        std::optional<std::string> path) {
  NarrateTaskStatus request{
      .taskid = taskId, .status = contract::wireText(status), .message = std::move(message), .path = std::move(path)};
  return postExpectingSuccess("/aigc/narrate/pushtaskstatus", bodyOf(request), "更新任务状态失败", true);
}

Status HttpApi::ParseVideo(const cloud_client::ParseVideo& request) {
  return postExpectingSuccess("/aigc/material/parse", bodyOf(request), "提交解析视频失败", true);
}

Status HttpApi::UpdateVideoMaterial(const UpdateNarrateVideo& request) {
  return postExpectingSuccess("/aigc/material/update", bodyOf(request), "更新视频信息失败", true);
}

Result<TokenData> HttpApi::RequestUploadToken(const UploadTokenRequest& request) {
  TokenData token;
  // This call does not pass through send, so a refused login comes back as an error without
  // emitting "loginEmit".
  auto parsed = ParseResponse(token, shared_.Request("POST", "/aigc/file/gettoken", bodyOf(request)).envelope);
  if (!parsed) return fail(parsed.error());
  return token;
}

Result<CfUrl> HttpApi::GetCfUrl(bool openProxy) {
  CfUrl url;
  json::OrderedJson request = {{"openproxy", openProxy}};
  auto parsed = ParseResponse(url, shared_.Request("POST", "/aigc/config/transfer/url", request).envelope);
  if (!parsed) return fail(parsed.error());
  // The key comes from the shared requester's token, so the request above goes through that
  // requester too.
  auto token = decryptCfToken(url.token, shared_.Apikey());
  if (!token) return fail(token.error());
  url.token = std::move(*token);
  return url;
}

Result<VoiceResponse> HttpApi::GenWithMeta(const ContextPtr& context, std::optional<int64_t> voiceId, int64_t segmentId,
                                           std::optional<std::string> cloneName) {
  GenRequest request{.id = voiceId, .segmentid = segmentId, .clone_name = std::move(cloneName), .emo_text = {}};
  auto audio = XTPOSTRaw(context, "/aigc/voice/gen", bodyOf(request));
  if (!audio) return fail(errors::wrap("生成语音失败:%w", audio.error()));
  // Read before the move: AudioData is initialized first below, so asking for the size there would
  // see a string already moved from.
  auto size = static_cast<int64_t>(audio->size());
  return VoiceResponse{
      .AudioData = std::move(*audio), .ContentType = "audio/wav", .Size = size, .SegmentID = segmentId};
}

Result<std::string> decryptCfToken(std::string_view encrypted, std::string_view loginToken) {
  auto key = config::MD5(loginToken);
  auto cipher = crypto::base64Decode(encrypted);
  if (!cipher) return fail(cipher.error());
  auto iv = std::string_view{key}.substr(0, std::min<size_t>(key.size(), 16));
  auto plain = crypto::aes256CbcDecrypt(*cipher, key, iv, false);
  if (!plain) return fail(plain.error());
  // The last byte tells how many bytes to drop: 32 decrypted bytes ending in 5 leave 27. The cast
  // keeps values above 127 from turning negative.
  auto padding = static_cast<unsigned char>(plain->back());
  // Without this check the subtraction below would wrap around to a huge size.
  if (padding > plain->size()) return fail(errors::make("aes: padding count exceeds the decrypted length"));
  plain->resize(plain->size() - padding);
  return std::move(*plain);
}

}  // namespace mireval::cloud_client
