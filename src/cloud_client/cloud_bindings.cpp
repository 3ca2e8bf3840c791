/*
 * Registers the operations the page may call, under the services "HttpApi" and "Core", each as a
 * small lambda that hands the page's arguments to the facade or the account and returns its
 * result. Arguments that may be null arrive as raw JSON and pass through bodyArg or optionalArg,
 * so absence is settled before the backend is called. The lambdas hold references, so both objects
 * must still exist whenever a bound operation runs.
 */
#include "cloud_client/cloud_bindings.hpp"

namespace mireval::cloud_client {
namespace {

constexpr const char* kHttpApi = "HttpApi";
constexpr const char* kCore = "Core";

// A page value where null means "none".
Body bodyArg(const json::Json& value) {
  // Only null means no body; an empty object, an empty string or 0 still becomes one.
  if (value.is_null()) return std::nullopt;
  return json::OrderedJson(value);
}

// An optional argument: null or missing means absent, anything else decodes by the record rules.
template <class T>
std::optional<T> optionalArg(const json::Json& value) {
  if (value.is_null()) return std::nullopt;
  // json::field reads a member of an object, so the bare value is wrapped under a key made up for
  // the purpose.
  json::Json holder = {{"argument", value}};
  T out{};
  json::field(holder, "argument", out);
  return out;
}

}  // namespace

void bindHttpApi(Bindings& b, HttpApi& api) {
  b.bind(kHttpApi, "POST", [&api](std::string path, json::Json value) { return api.POST(path, bodyArg(value)); });
  b.bind(kHttpApi, "GET", [&api](std::string path) { return api.GET(path); });
  b.bind(kHttpApi, "PUT", [&api](std::string path, json::Json value) { return api.PUT(path, bodyArg(value)); });
  b.bind(kHttpApi, "XTPOST", [&api](std::string path, json::Json value) { return api.XTPOST(path, bodyArg(value)); });
  // The return type is spelled out because the failure and the Bytes have different types, which a
  // lambda can't deduce by itself.
  b.bind(kHttpApi, "XTPOSTRaw", [&api](std::string path, json::Json value) -> Result<Bytes> {
    auto body = api.XTPOSTRaw(Context::create(), path, bodyArg(value));
    if (!body) return fail(body.error());
    return Bytes{std::move(*body)};
  });
  b.bind(kHttpApi, "GetNarrateTask", [&api](int64_t taskId) { return api.GetNarrateTask(taskId); });
  b.bind(kHttpApi, "UpdateVoicePath",
         [&api](UpdateNarrateSpeechRequest request) { return api.UpdateVoicePath(request); });
  b.bind(kHttpApi, "UpdateNarrateTaskStatus",
         [&api](int64_t taskId, std::string status, json::Json message, json::Json path) -> Status {
           // The page sends the status as text; an unknown one fails here, before any request goes
           // out.
           auto known = contract::taskStatusNamed(status);
           if (!known) return fail(errors::make("未知的任务状态: " + status));
           return api.UpdateNarrateTaskStatus(taskId, *known, optionalArg<std::string>(message),
                                              optionalArg<std::string>(path));
         });
  b.bind(kHttpApi, "ParseVideo", [&api](cloud_client::ParseVideo request) { return api.ParseVideo(request); });
  b.bind(kHttpApi, "UpdateVideoMaterial",
         [&api](UpdateNarrateVideo request) { return api.UpdateVideoMaterial(request); });
  b.bind(kHttpApi, "RequestUploadToken",
         [&api](UploadTokenRequest request) { return api.RequestUploadToken(request); });
  b.bind(kHttpApi, "GetCfUrl", [&api](bool openProxy) { return api.GetCfUrl(openProxy); });
  // voiceId and cloneName come as raw JSON because either may be null, while segmentId must be a
  // number.
  b.bind(kHttpApi, "GenWithMeta", [&api](json::Json voiceId, int64_t segmentId, json::Json cloneName) {
    return api.GenWithMeta(Context::create(), optionalArg<int64_t>(voiceId), segmentId,
                           optionalArg<std::string>(cloneName));
  });
  b.bind(kHttpApi, "Start", [] {});  // kept for the page contract; nothing to start from the page
}

void bindAccount(Bindings& b, Account& account) {
  b.bind(kCore, "Login", [&account](std::string name, std::string password) { return account.Login(name, password); });
  b.bind(kCore, "CheckLogin", [&account] { return account.CheckLogin(); });
  b.bind(kCore, "GetUserInfo", [&account] { return account.GetUserInfo(); });
}

}  // namespace mireval::cloud_client
