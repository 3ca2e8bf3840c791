// Registration of the cloud client's bound operations, for the start-up wiring to call before the shell
// starts. The registered objects must outlive the registry. Operations whose backend form takes a
// cancellation context (XTPOSTRaw, GenWithMeta) take their other arguments from the page and run under a
// fresh context of their own.
#pragma once

#include "base/bindings.hpp"
#include "cloud_client/account.hpp"
#include "cloud_client/http_api.hpp"

namespace mireval::cloud_client {

// Service "HttpApi": POST, GET, PUT, XTPOST, XTPOSTRaw, GetNarrateTask, UpdateVoicePath,
// UpdateNarrateTaskStatus, ParseVideo, UpdateVideoMaterial, RequestUploadToken, GetCfUrl, GenWithMeta and
// Start (a no-op: the shell context reaches the facade through the event bus, never from the page).
void bindHttpApi(Bindings& bindings, HttpApi& api);

// Service "Core": Login, CheckLogin, GetUserInfo.
void bindAccount(Bindings& bindings, Account& account);

}  // namespace mireval::cloud_client
