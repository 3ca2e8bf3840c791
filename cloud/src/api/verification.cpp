/*
 * Runs the two checks that stand before an account action: a sliding-tile captcha and a six-digit
 * SMS code. One captchas row carries a captcha through its life: getCaptcha inserts it with the
 * hole's place, checkCaptcha turns it into a proof, and useProof deletes it when a code is
 * requested. The "/user/getsmscode" handler then stores the code's digest in sms_codes, which
 * useSmsCode later compares and uses up. All state that must last sits in the database; the outbox
 * holds plain codes in memory.
 */
#include "api/verification.hpp"

#include <chrono>
#include <cstdlib>
#include <regex>

#include "base/crypto.hpp"
#include "base/log.hpp"
#include "pictures/captcha_picture.hpp"
#include "store/secrets.hpp"

namespace mireval::cloud {
namespace {

constexpr int64_t kCaptchaLifetimeMs = 5 * 60 * 1000;
constexpr int64_t kSmsResendMs = 60 * 1000;
constexpr int64_t kSmsMaxAttempts = 5;
// Inclusive on both sides: for a hole at x 120, answers from 114 to 126 pass and 127 fails.
constexpr int64_t kCaptchaTolerancePx = 6;

// Wall-clock time, because the results are stored in the database and compared again after a
// restart, where a steady clock would have lost its origin.
int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Joins four random bytes into one 32-bit number and keeps its last six decimal digits, padded
// with zeros: bytes 00 0F 42 47 make 1000007, which gives "000007". The unsigned char keeps bytes
// above 127 from being sign-extended into the higher bits.
std::string sixDigits() {
  std::string bytes = crypto::randomBytes(4);
  uint32_t n = 0;
  for (unsigned char c : bytes) n = (n << 8) | c;
  return fmt::format("{:06}", n % 1000000);
}

bool accountExists(Database& db, const std::string& phone) {
  return !db.query("SELECT id FROM accounts WHERE acc = ?", {phone}).empty();
}

Envelope getCaptcha(Services& s, const ApiCall&) {
  CaptchaPicture picture = drawCaptcha();
  std::string key = crypto::uuidV4();
  // Expired rows are cleared here, on each new captcha, so abandoned ones do not pile up and no
  // timer is needed.
  s.db.execute("DELETE FROM captchas WHERE expires_ms < ?", {nowMs()});
  s.db.execute("INSERT INTO captchas (key, x, y, expires_ms) VALUES (?, ?, ?, ?)",
               {key, int64_t{picture.holeX}, int64_t{picture.holeY}, nowMs() + kCaptchaLifetimeMs});
  json::OrderedJson data;
  data["captcha_key"] = key;
  data["image_base64"] = crypto::base64Encode(picture.backgroundPng);
  data["tile_base64"] = crypto::base64Encode(picture.tilePng);
  // The tile starts at the left edge, level with its hole; the user slides it to the right.
  data["tile_x"] = 0;
  // The answer gives the hole's height but not its x, which is what the user has to find.
  data["tile_y"] = picture.holeY;
  data["tile_width"] = kCaptchaTile;
  data["tile_height"] = kCaptchaTile;
  data["image_width"] = kCaptchaWidth;
  data["image_height"] = kCaptchaHeight;
  return envelope::withData(std::move(data));
}

Envelope checkCaptcha(Services& s, const ApiCall& call) {
  auto key = call.get<std::string>("captcha_key");
  auto x = call.get<double>("X");
  auto rows =
      s.db.query("SELECT x FROM captchas WHERE key = ? AND proof_hash = '' AND expires_ms >= ?", {key, nowMs()});
  if (rows.empty()) return envelope::failed("验证码已过期，请刷新后重试");
  if (std::abs(x - static_cast<double>(rows[0].integer("x"))) > kCaptchaTolerancePx) {
    // A wrong answer costs the captcha: the row goes, so each key allows one miss and the page
    // must fetch a new picture.
    s.db.execute("DELETE FROM captchas WHERE key = ?", {key});
    return envelope::failed("验证失败，请重试");
  }
  std::string proof = secrets::newToken();
  // The same row now stands for the proof, with a fresh five minutes from this moment. Only the
  // digest is stored; the client gets the plain proof and sends it back as "token" together with
  // the key.
  s.db.execute("UPDATE captchas SET proof_hash = ?, expires_ms = ? WHERE key = ?",
               {secrets::digest(proof), nowMs() + kCaptchaLifetimeMs, key});
  return envelope::withData(proof, "验证成功");
}

// A proof from a passed captcha, used up by this call whether or not the code is then sent.
bool useProof(Database& db, const std::string& key, const std::string& proof) {
  if (key.empty() || proof.empty()) return false;
  // One statement both checks and consumes the proof, and the count of deleted rows is the
  // verdict. A separate SELECT would let two requests at once spend the same proof.
  return db.execute("DELETE FROM captchas WHERE key = ? AND proof_hash = ? AND expires_ms >= ?",
                    {key, secrets::digest(proof), nowMs()}) > 0;
}

// Returns the text to show, or nothing when a code may go out. The caller has already limited type
// to the two known purposes.
std::optional<std::string> refusalToSend(Database& db, const std::string& phone, int64_t type) {
  if (type == kSmsRegister && accountExists(db, phone)) return "该手机号已注册";
  if (type == kSmsResetPassword && !accountExists(db, phone)) return "该手机号未注册";
  auto recent = db.query("SELECT sent_ms FROM sms_codes WHERE phone = ? AND type = ?", {phone, type});
  // The wait is counted per phone and purpose: 59999 ms after the last code is refused, 60000 ms
  // is accepted.
  if (!recent.empty() && nowMs() - recent[0].integer("sent_ms") < kSmsResendMs) return "验证码发送过于频繁，请稍后再试";
  return std::nullopt;
}

}  // namespace

bool isPhoneNumber(std::string_view text) {
  // Compiled once, on the first call. regex_match must cover the whole text, so a country prefix
  // or a trailing space is refused.
  static const std::regex rule("1[3-9][0-9]{9}");
  return std::regex_match(text.begin(), text.end(), rule);
}

void SmsOutbox::put(const std::string& phone, int64_t type, std::string code) {
  std::lock_guard lock{mutex_};
  codes_[{phone, type}] = std::move(code);
}

std::optional<std::string> SmsOutbox::last(const std::string& phone, int64_t type) const {
  std::lock_guard lock{mutex_};
  auto it = codes_.find({phone, type});
  if (it == codes_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> useSmsCode(Database& db, const std::string& phone, int64_t type, const std::string& code) {
  return db.transaction([&]() -> std::optional<std::string> {
    auto rows =
        db.query("SELECT code_hash, expires_ms, attempts FROM sms_codes WHERE phone = ? AND type = ?", {phone, type});
    if (rows.empty()) return "请先获取验证码";
    if (rows[0].integer("expires_ms") < nowMs()) return "验证码已过期，请重新获取";
    // Tested before the code is compared, so after five wrong guesses even the right code is
    // refused until a new one is requested.
    if (rows[0].integer("attempts") >= kSmsMaxAttempts) return "验证码错误次数过多，请重新获取";
    if (!secrets::sameDigest(secrets::digest(code), rows[0].text("code_hash"))) {
      db.execute("UPDATE sms_codes SET attempts = attempts + 1 WHERE phone = ? AND type = ?", {phone, type});
      return "验证码错误";
    }
    // Deleted in the same transaction that compared it, so a code works once.
    db.execute("DELETE FROM sms_codes WHERE phone = ? AND type = ?", {phone, type});
    return std::nullopt;
  });
}

std::optional<std::pair<int64_t, int64_t>> captchaAnswer(Database& db, const std::string& key) {
  // Reads the row whatever its expiry or proof state.
  auto rows = db.query("SELECT x, y FROM captchas WHERE key = ?", {key});
  if (rows.empty()) return std::nullopt;
  return std::pair{rows[0].integer("x"), rows[0].integer("y")};
}

void registerVerification(Router& router, Services& s, SmsOutbox& outbox) {
  static constexpr AreaRoute routes[] = {{"/user/getcaptcha", getCaptcha}, {"/user/checkcaptcha", checkCaptcha}};
  // Public, since someone registering or resetting a password has no login yet. The handler below
  // keeps references to s and outbox, so both must live as long as requests can arrive.
  addRoutes(router, s, routes, Access::Public);
  router.api(
      "/user/getsmscode",
      [&s, &outbox](const ApiCall& call) {
        auto phone = call.get<std::string>("phone");
        auto type = call.get<int64_t>("type");
        // Phone and type are checked before the proof is touched, so a mistyped number does not
        // cost the user a solved captcha.
        if (!isPhoneNumber(phone)) return envelope::failed("请输入正确的手机号");
        if (type != kSmsRegister && type != kSmsResetPassword) return envelope::failed("验证码类型错误");
        // A cloud that hands the code to the screen sends no SMS, so a robot has nothing to abuse there.
        if (!s.settings.showSmsCode && !useProof(s.db, call.get<std::string>("key"), call.get<std::string>("token"))) {
          Envelope again = envelope::failed("请先完成安全验证");
          // A status of its own lets the client tell "solve the captcha first" from an ordinary
          // refusal.
          again.status = kStatusCaptchaNeeded;
          return again;
        }
        if (auto refusal = refusalToSend(s.db, phone, type)) return envelope::failed(*refusal);
        std::string code = sixDigits();
        // The statement leaves attempts out, so the new row starts from the column's default
        // instead of carrying over the old count of wrong guesses.
        s.db.execute(
            "INSERT OR REPLACE INTO sms_codes (phone, type, code_hash, sent_ms, expires_ms) VALUES (?, ?, ?, ?, ?)",
            {phone, type, secrets::digest(code), nowMs(), nowMs() + s.settings.smsCodeTtlMs});
        outbox.put(phone, type, code);
        // Instead of an SMS gateway: the person running the cloud reads the code here.
        log::info("短信验证码 {} 类型{}: {}", phone, type, code);
        // A cloud started beside the program has no SMS service either: the person at the screen is told.
        if (s.settings.showSmsCode) return envelope::withData({{"code", code}}, "验证码已发送");
        return envelope::ok("验证码已发送");
      },
      Access::Public);
}

}  // namespace mireval::cloud
