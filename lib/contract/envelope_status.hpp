// The "status" of the cloud's answer envelope {"status", "msg", ...}, and of the backend's own status
// record that the page reads the same way. The names are the page's (frontend/src/contract/envelopeStatus.ts).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "contract/table.hpp"

namespace mireval::contract {

enum class EnvelopeStatus {
  Ok,             // success
  Failed,         // any other failure; the text is in "msg"
  LoginRefused,   // a missing, unknown or logged-out token
  CloneOk,        // success of the voice-clone endpoints, which answer 200 as their callers expect
  CaptchaNeeded,  // a verification code is asked for again with a picture check first
};

struct EnvelopeStatusDecl {
  EnvelopeStatus id;
  std::string_view name;
  int code;
};

inline constexpr std::array kEnvelopeStatuses{
    EnvelopeStatusDecl{EnvelopeStatus::Ok, "ok", 2},
    EnvelopeStatusDecl{EnvelopeStatus::Failed, "failed", 1},
    EnvelopeStatusDecl{EnvelopeStatus::LoginRefused, "loginExpired", 99},
    EnvelopeStatusDecl{EnvelopeStatus::CloneOk, "cloneOk", 200},
    EnvelopeStatusDecl{EnvelopeStatus::CaptchaNeeded, "needCaptcha", 66},
};
static_assert(detail::followsEnum(kEnvelopeStatuses),
              "kEnvelopeStatuses lists the statuses in the order of enum EnvelopeStatus");

constexpr int codeOf(EnvelopeStatus s) {
  return kEnvelopeStatuses[static_cast<std::size_t>(s)].code;
}

}  // namespace mireval::contract
