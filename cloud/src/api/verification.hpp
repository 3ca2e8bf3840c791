// Proving a person is present before an SMS goes out, and the SMS codes themselves:
// "/user/getcaptcha", "/user/checkcaptcha", "/user/getsmscode". Codes are "sent" by writing them to the
// console and into the outbox (read by tests through "/dev/smscode"); the database keeps only digests.
// Captcha keys and proof tokens are single-use and expire after five minutes.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "server/router.hpp"
#include "services.hpp"

namespace mireval::cloud {

inline constexpr int64_t kSmsRegister = 2;
inline constexpr int64_t kSmsResetPassword = 3;

// "1", a digit from 3 to 9, then nine digits.
bool isPhoneNumber(std::string_view text);

// The last code sent to each phone number for each purpose. Thread-safe.
class SmsOutbox {
 public:
  void put(const std::string& phone, int64_t type, std::string code);
  std::optional<std::string> last(const std::string& phone, int64_t type) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, int64_t>, std::string> codes_;
};

// Checks a code for the phone number and purpose; a matching code is used up. Returns the text to show
// when it does not match, has expired, or was guessed wrong too often.
std::optional<std::string> useSmsCode(Database& db, const std::string& phone, int64_t type, const std::string& code);

void registerVerification(Router& router, Services& services, SmsOutbox& outbox);

// Where the hole of a captcha lies, for tests; nothing for an unknown key.
std::optional<std::pair<int64_t, int64_t>> captchaAnswer(Database& db, const std::string& key);

}  // namespace mireval::cloud
