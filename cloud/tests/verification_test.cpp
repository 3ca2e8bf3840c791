/*
 * Walks through the account flows guarded by a captcha and an SMS code: registration, password
 * reset, and the refusals along the way. The helpers chain these steps: a solved captcha gives a
 * key and a proof, these buy one code, and the code is spent on the registration or reset. Because
 * no person or phone is involved, the captcha's solution and the sent code are read through the
 * /dev endpoints with Alice's login. The two derived fixtures change one setting each, for expired
 * codes and for codes shown in the answer.
 */
#include "cloud_fixture.hpp"

namespace mireval::cloud::test {
namespace {

constexpr const char* kNewPhone = "13700000001";

class VerificationTest : public CloudFixture {
 protected:
  // A captcha solved the way a person would: sliding the tile onto its hole (plus `offset` pixels).
  // Returns {key, proof}; the proof is empty when the check was refused.
  std::pair<std::string, std::string> solveCaptcha(int offset = 0) {
    json::Json captcha = api("/user/getcaptcha", {{"from", "soft"}}, "");
    EXPECT_EQ(captcha["status"], 2);
    std::string key = captcha["data"]["captcha_key"];
    json::Json hole = api("/dev/captcha", {{"captcha_key", key}}, login(kAlice))["data"];
    // The offset shifts X alone, and Y is exact. The EXPECT above does not stop the helper, so a
    // refused check is reported through the empty proof.
    json::Json checked =
        api("/user/checkcaptcha", {{"captcha_key", key}, {"X", hole["x"].get<int>() + offset}, {"Y", hole["y"]}}, "");
    return {key, checked["status"] == 2 ? checked["data"].get<std::string>() : std::string{}};
  }

  // Solves a new captcha for each call, so a refusal seen by a test comes from the phone, the type
  // or the rate limit and not from a spent captcha.
  json::Json requestCode(const std::string& phone, int type) {
    auto [key, proof] = solveCaptcha();
    return api("/user/getsmscode", {{"phone", phone}, {"type", type}, {"key", key}, {"token", proof}}, "");
  }

  // Codes are looked up by phone and type together. An empty text means there is none to show.
  std::string sentCode(const std::string& phone, int type) {
    json::Json answer = api("/dev/smscode", {{"phone", phone}, {"type", type}}, login(kAlice));
    return answer["status"] == 2 ? answer["data"]["code"].get<std::string>() : std::string{};
  }

  // The password goes out as its MD5 hex, the form the server demands; RegistrationChecksItsFields
  // has a plain one refused.
  json::Json registerAccount(const std::string& phone, const std::string& password, const std::string& code) {
    return api("/user/register",
               {{"acc", phone}, {"pass", crypto::md5Hex(password)}, {"code", code}, {"recommend", "R100"}}, "");
  }
};

TEST_F(VerificationTest, CaptchaIsTwoPicturesAndASingleUseKey) {
  json::Json data = api("/user/getcaptcha", {{"from", "soft"}}, "")["data"];
  for (const char* image : {"image_base64", "tile_base64"}) {
    auto png = crypto::base64Decode(data[image].get<std::string>());
    ASSERT_TRUE(png) << image;
    // These eight bytes are the signature that opens every PNG file.
    EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << image;
  }
  EXPECT_EQ(data["tile_x"], 0);
  EXPECT_EQ(data["tile_width"], 50);
  EXPECT_GE(data["tile_y"].get<int>(), 0);

  auto [passedKey, proof] = solveCaptcha(4);  // a little off target still counts
  EXPECT_FALSE(proof.empty());
  EXPECT_EQ(api("/user/checkcaptcha", {{"captcha_key", passedKey}, {"X", 0}, {"Y", 0}}, "")["status"], 1);
  // 4 pixels off passed and 20 must fail, so the accepted tolerance lies somewhere between.
  auto [failedKey, none] = solveCaptcha(20);
  EXPECT_TRUE(none.empty());
  json::Json retried = api("/dev/captcha", {{"captcha_key", failedKey}}, login(kAlice));
  EXPECT_EQ(retried["status"], 1);  // a failed try uses the captcha up
}

TEST_F(VerificationTest, SmsCodeNeedsAPassedCaptchaOnce) {
  json::Json without = api("/user/getsmscode", {{"phone", kNewPhone}, {"type", 2}, {"key", ""}, {"token", ""}}, "");
  // A missing or spent captcha has its own status, 66, apart from the general refusal 1.
  EXPECT_EQ(without["status"], 66);
  auto [key, proof] = solveCaptcha();
  json::Json body = {{"phone", kNewPhone}, {"type", 2}, {"key", key}, {"token", proof}};
  EXPECT_EQ(api("/user/getsmscode", body, "")["status"], 2);
  // The same proof again gives 66 and not the "too frequent" refusal, so the captcha is judged
  // before the rate limit. The code from the first request remains readable below.
  EXPECT_EQ(api("/user/getsmscode", body, "")["status"], 66);
  EXPECT_EQ(sentCode(kNewPhone, 2).size(), 6u);
}

TEST_F(VerificationTest, SmsRequestsAreRefusedWithTheirReason) {
  // Type 2 asks for a code to register and needs an unknown phone; type 3 is for a password reset
  // and needs a registered one. Type 4 is not accepted.
  const struct {
    std::string phone;
    int type;
    const char* msg;
  } cases[] = {
      {"12800000000", 2, "请输入正确的手机号"},
      {kNewPhone, 4, "验证码类型错误"},
      {kAlice.acc, 2, "该手机号已注册"},
      {kNewPhone, 3, "该手机号未注册"},
  };
  for (const auto& c : cases) {
    json::Json answer = requestCode(c.phone, c.type);
    EXPECT_EQ(answer["status"], 1) << c.phone;
    EXPECT_EQ(answer["msg"], c.msg) << c.phone;
  }
  // Two of the refused cases used this phone, yet this request succeeds: refusals do not count
  // towards the rate limit. The next one has a fresh captcha and still comes too soon.
  EXPECT_EQ(requestCode(kNewPhone, 2)["status"], 2);
  EXPECT_EQ(requestCode(kNewPhone, 2)["msg"], "验证码发送过于频繁，请稍后再试");
}

TEST_F(VerificationTest, RegisterWithTheSentCodeThenLogIn) {
  ASSERT_EQ(requestCode(kNewPhone, 2)["status"], 2);
  std::string code = sentCode(kNewPhone, 2);
  // Picks a value sure to differ from the real code, even if that happens to be 000000.
  std::string wrong = code == "000000" ? "111111" : "000000";
  json::Json refused = registerAccount(kNewPhone, "secret1", wrong);
  EXPECT_EQ(refused["status"], 1);
  EXPECT_EQ(refused["msg"], "验证码错误");
  // One wrong guess leaves the code usable, while a successful registration consumes it.
  EXPECT_EQ(registerAccount(kNewPhone, "secret1", code)["status"], 2);
  EXPECT_EQ(registerAccount(kNewPhone, "secret1", code)["msg"], "请先获取验证码");  // the code is used up

  std::string token = login({kNewPhone, "secret1"});
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(api("/aigc/user/info", {}, token)["data"]["acc"], kNewPhone);
}

TEST_F(VerificationTest, ResetPasswordLogsOutTheOldLogins) {
  std::string before = login(kBob);
  ASSERT_EQ(requestCode(kBob.acc, 3)["status"], 2);
  json::Json reset =
      api("/user/resetpassword",
          {{"acc", kBob.acc}, {"code", sentCode(kBob.acc, 3)}, {"pass", crypto::md5Hex("new-pass")}}, "");
  EXPECT_EQ(reset["status"], 2) << reset.dump();
  // A login taken before the reset answers 99 afterwards, so a changed password also ends sessions
  // already open.
  EXPECT_EQ(api("/aigc/user/info", {}, before)["status"], 99);
  EXPECT_TRUE(login(kBob).empty());
  EXPECT_FALSE(login({kBob.acc, "new-pass"}).empty());
}

TEST_F(VerificationTest, RegistrationChecksItsFields) {
  // The rows follow the form from phone to password to code, and each is valid up to the field it
  // tests. The last is well formed throughout but no code was requested for that phone.
  const struct {
    json::Json body;
    const char* msg;
  } cases[] = {
      {{{"acc", "1380000"}, {"pass", crypto::md5Hex("x")}, {"code", "1"}}, "请输入正确的手机号"},
      {{{"acc", kNewPhone}, {"pass", ""}, {"code", "1"}}, "请设置密码"},
      {{{"acc", kNewPhone}, {"pass", "plain-password"}, {"code", "1"}}, "密码格式错误"},
      {{{"acc", kNewPhone}, {"pass", crypto::md5Hex("x")}, {"code", ""}}, "请输入验证码"},
      {{{"acc", kNewPhone}, {"pass", crypto::md5Hex("x")}, {"code", "123456"}}, "请先获取验证码"},
  };
  for (const auto& c : cases) {
    json::Json answer = api("/user/register", c.body, "");
    EXPECT_EQ(answer["status"], 1) << c.body.dump();
    EXPECT_EQ(answer["msg"], c.msg) << c.body.dump();
  }
}

TEST_F(VerificationTest, GuessingIsLimited) {
  ASSERT_EQ(requestCode(kNewPhone, 2)["status"], 2);
  std::string code = sentCode(kNewPhone, 2);
  std::string wrong = code == "000000" ? "111111" : "000000";
  // Five wrong tries exhaust the code, so the sixth attempt fails although it carries the right
  // one.
  for (int i = 0; i < 5; ++i) registerAccount(kNewPhone, "secret1", wrong);
  EXPECT_EQ(registerAccount(kNewPhone, "secret1", code)["msg"], "验证码错误次数过多，请重新获取");
}

class ExpiredCodeTest : public VerificationTest {
 protected:
  // The constructor runs before SetUp, so the value is in place when the cloud fixture is
  // prepared. A negative lifetime puts the expiry before the moment of issue, which avoids waiting
  // in the test.
  ExpiredCodeTest() { smsCodeTtlMs_ = -1; }  // every code has expired by the time it is used
};

TEST_F(ExpiredCodeTest, AnExpiredCodeIsRefused) {
  ASSERT_EQ(requestCode(kNewPhone, 2)["status"], 2);
  json::Json answer = registerAccount(kNewPhone, "secret1", sentCode(kNewPhone, 2));
  EXPECT_EQ(answer["status"], 1);
  // This message, and not the one for an empty code, shows that sentCode still returned the
  // expired code.
  EXPECT_EQ(answer["msg"], "验证码已过期，请重新获取");
}

// The cloud a program starts beside itself: no SMS service, so the code is on the screen.
class ShownCodeTest : public VerificationTest {
 protected:
  ShownCodeTest() { showSmsCode_ = true; }
};

TEST_F(ShownCodeTest, TheCodeIsAnsweredWithoutACaptchaAndRegisters) {
  // Empty captcha fields get status 66 in the ordinary setup; here they are accepted and the code
  // comes back in the answer.
  json::Json sent = api("/user/getsmscode", {{"phone", kNewPhone}, {"type", 2}, {"key", ""}, {"token", ""}}, "");
  ASSERT_EQ(sent["status"], 2) << sent.dump();
  const std::string code = sent["data"]["code"];
  EXPECT_EQ(code, sentCode(kNewPhone, 2));
  EXPECT_EQ(registerAccount(kNewPhone, "secret1", code)["status"], 2);
  // Still one code a minute per phone.
  EXPECT_EQ(api("/user/getsmscode", {{"phone", kNewPhone}, {"type", 3}}, "")["status"], 2);
  EXPECT_EQ(api("/user/getsmscode", {{"phone", kNewPhone}, {"type", 3}}, "")["status"], 1);
}

}  // namespace
}  // namespace mireval::cloud::test
