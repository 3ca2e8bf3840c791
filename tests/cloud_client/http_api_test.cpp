/*
 * Exercises the facade on top of the plain HTTP client: which request a call sends, how its
 * outcome is reduced for the caller, and when the page is told that the login was refused. Tests
 * script the server's answer, make the call, then compare the recorded requests and count login
 * events on the recording shell. Two token sources are in play: POST and XTPOST read the token
 * file at the time of the call, while RequestUploadToken and GetCfUrl use the shared client's
 * token. The closing tests cover decrypting the upload token, with ciphertexts built here.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "base/crypto.hpp"
#include "cloud_fixture.hpp"
#include "config/token.hpp"

namespace mireval::cloud_client::test {
namespace {

// A refusal delivered inside an HTTP 200 answer. It serves as both answer and expected result, and
// "b" before "a" in data exposes any reordering on the way through.
constexpr const char* kRefused = R"({"status":99,"msg":"登录已过期","data":{"b":1,"a":2}})";

class HttpApiTest : public CloudFixture {};

TEST_F(HttpApiTest, PostAnswersEnvelopeOrLocalFailureAndSignalsRefusedLoginOnce) {
  struct Case {
    const char* name;
    ScriptedAnswer answer;
    std::string expected;  // the page's JSON
    std::size_t emits;
  } cases[] = {
      {"401", jsonAnswer(401, "{}"), R"({"msg":"访问失败 401","status":1})", 1},
      {"status 99", jsonAnswer(200, kRefused), kRefused, 1},
      {"500", jsonAnswer(500, "{}"), R"({"msg":"访问失败 500","status":1})", 0},
      {"other status", jsonAnswer(200, R"({"status":5,"msg":"余额不足"})"), R"({"status":5,"msg":"余额不足"})", 0},
  };
  for (const auto& c : cases) {
    // Events add up over the whole test, so only the difference belongs to this case: the second
    // case starts at 1 and ends at 2.
    auto before = loginEmits();
    server.answerWith(c.answer);
    // POST has no separate error path: an HTTP failure becomes a record with status 1 and the
    // error text as msg, while a received envelope passes through whatever its status.
    EXPECT_EQ(json::OrderedJson(api.POST("/aigc/narrate/list", std::nullopt)).dump(), c.expected) << c.name;
    EXPECT_EQ(loginEmits() - before, c.emits) << c.name;
  }
  for (const auto& e : shell->events(contract::eventName(contract::Event::LoginEmit))) {
    EXPECT_EQ(e.args, json::Json::parse("[null]"));
  }
}

TEST_F(HttpApiTest, GetAndPutNeverSignalRefusedLogin) {
  server.answerWith(jsonAnswer(401, "{}"));
  EXPECT_EQ(json::OrderedJson(api.PUT("/x", json::OrderedJson{{"a", 1}})).dump(),
            R"({"msg":"访问失败 401","status":1})");
  // GET reports a failure as a bare JSON string, where PUT gives a record with status 1 for the
  // same 401. A caller has to check the type before looking for members.
  EXPECT_EQ(api.GET("/x"), "访问失败 401");
  server.answerWith(jsonAnswer(200, kRefused));
  EXPECT_EQ(api.GET("/x").dump(), kRefused);
  // Both forms of refusal, HTTP 401 and envelope status 99, went through above without an event;
  // for POST each of them raises one.
  EXPECT_EQ(loginEmits(), 0u);
}

TEST_F(HttpApiTest, GetToAnUnreachableHostReturnsTheBareErrorText) {
  API unreachable{"http://127.0.0.1:" + std::to_string(unusedPort()), ""};
  HttpApi facade{unreachable, bus};
  auto answer = facade.GET("/aigc/config");
  ASSERT_TRUE(answer.is_string());
  EXPECT_NE(answer.get<std::string>().find("127.0.0.1"), std::string::npos) << answer.dump();
  // The same failed connection through POST is wrapped in a record, with the error text in msg.
  auto post = json::OrderedJson(facade.POST("/aigc/config", std::nullopt));
  EXPECT_EQ(post["status"], 1);
  EXPECT_NE(post["msg"].get<std::string>().find("127.0.0.1"), std::string::npos);
}

TEST_F(HttpApiTest, EveryFacadeCallReadsTheTokenFileAndTheSharedTokenIsForItsOwnCalls) {
  // Set first to show that it does not leak into the facade's token-file calls: the next request
  // still goes out with an empty Authorization.
  shared.setApikey("shared-token");
  api.POST("/a", std::nullopt);
  ASSERT_TRUE(config::SetUserToken("file-token-1"));
  api.POST("/b", std::nullopt);
  ASSERT_TRUE(config::SetUserToken("file-token-2"));
  (void)api.XTPOST("/c", std::nullopt);
  (void)api.RequestUploadToken({});
  // Request 0 was sent before a token file was written and requests 1 and 2 follow the file as it
  // changes, so the token is not cached between calls. Request 3 is the upload token call, which
  // uses the shared client.
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].header("Authorization"), "");
  EXPECT_EQ(seen[1].header("Authorization"), "file-token-1");
  EXPECT_EQ(seen[2].header("Authorization"), "file-token-2");
  EXPECT_EQ(seen[3].header("Authorization"), "shared-token");
}

TEST_F(HttpApiTest, XtpostSignalsRefusalAndPassesTheEnvelopeOrError) {
  server.answerWith(jsonAnswer(200, kRefused));
  auto refused = api.XTPOST("/aigc/voice/clone", std::nullopt);
  // A status of 99 is still a successful result here and the caller has to inspect it, whereas the
  // HTTP 401 below becomes an error. Both raise the login event, which makes two at the end.
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 99);
  server.answerWith(jsonAnswer(401, ""));
  auto unauthorised = api.XTPOST("/aigc/voice/clone", std::nullopt);
  ASSERT_FALSE(unauthorised);
  EXPECT_EQ(unauthorised.error().message(), "访问失败 401");
  EXPECT_EQ(loginEmits(), 2u);
}

TEST_F(HttpApiTest, XtpostRawReturnsBytesOrFailsWithTheStatus) {
  // Six bytes with an explicit length: the leading NUL would otherwise give an empty string, and
  // 0xff cannot occur in UTF-8, so treating the audio as text would damage it.
  std::string audio{"\0\xff\x10wav", 6};
  server.answerWith({200, audio, {{"Content-Type", "audio/wav"}}});
  auto ok = api.XTPOSTRaw(Context::create(), "/aigc/voice/gen", std::nullopt);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, audio);

  server.answerWith({401, "no", {}});
  auto refused = api.XTPOSTRaw(Context::create(), "/aigc/voice/gen", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "请求失败，状态码：401");
  EXPECT_EQ(loginEmits(), 1u);

  server.answerWith({503, "busy", {}});
  auto busy = api.XTPOSTRaw(Context::create(), "/aigc/voice/gen", std::nullopt);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().message(), "请求失败，状态码：503");
  // Still 1 from the 401 above: a 503 fails the call in the same way but says nothing about the
  // login.
  EXPECT_EQ(loginEmits(), 1u);
}

TEST_F(HttpApiTest, NarrateTaskStatusSendsNullForMissingMessageAndPath) {
  ASSERT_TRUE(api.UpdateNarrateTaskStatus(7, contract::TaskStatus::Clip, std::nullopt, std::nullopt));
  ASSERT_TRUE(api.UpdateNarrateTaskStatus(7, contract::TaskStatus::Success, "完成", "/out/a.mp4"));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/aigc/narrate/pushtaskstatus");
  // Missing values are sent as explicit nulls and the keys stay in place; the task status travels
  // as its upper-case name.
  EXPECT_EQ(seen[0].body, R"({"taskid":7,"status":"CLIP","message":null,"path":null})");
  EXPECT_EQ(seen[1].body, R"({"taskid":7,"status":"SUCCESS","message":"完成","path":"/out/a.mp4"})");
}

TEST_F(HttpApiTest, GenWithMetaSendsTheGenRequestAndWrapsFailures) {
  server.answerWith({200, "WAVDATA", {}});
  auto plain = api.GenWithMeta(Context::create(), std::nullopt, 9, std::nullopt);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->AudioData, "WAVDATA");
  // The scripted answer sets no content type, so this value comes from the client. Size is the
  // byte count of "WAVDATA", 7, and SegmentID repeats the argument.
  EXPECT_EQ(plain->ContentType, "audio/wav");
  EXPECT_EQ(plain->Size, 7);
  EXPECT_EQ(plain->SegmentID, 9);
  ASSERT_TRUE(api.GenWithMeta(Context::create(), 3, 9, "my-clone"));
  auto seen = server.requests();
  EXPECT_EQ(seen[0].target, "/aigc/voice/gen");
  // The optional fields differ: id and emo_text are written as null when absent, while clone_name
  // is left out altogether.
  EXPECT_EQ(seen[0].body, R"({"id":null,"segmentid":9,"emo_text":null})");
  EXPECT_EQ(seen[1].body, R"({"id":3,"segmentid":9,"clone_name":"my-clone","emo_text":null})");

  server.answerWith({500, "", {}});
  auto failed = api.GenWithMeta(Context::create(), 3, 9, std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "生成语音失败:请求失败，状态码：500");
  // The wrapping adds a prefix to the text but keeps the original error as its cause, so callers
  // can still reach it.
  ASSERT_NE(failed.error().cause(), nullptr);
  EXPECT_EQ(failed.error().cause()->message(), "请求失败，状态码：500");
}

TEST_F(HttpApiTest, StatusWrappersReduceFailuresToTheirTextOrTheEnvelopeMessage) {
  API unreachable{"http://127.0.0.1:" + std::to_string(unusedPort()), ""};
  HttpApi down{unreachable, bus};
  struct Case {
    const char* path;
    const char* exchangeFailure;
    // The facade is a parameter so that one entry can run against both the answering server and
    // the unreachable one.
    std::function<Status(HttpApi&)> call;
  } cases[] = {
      {"/aigc/narrate/updatevoicepath", "更新音频保存地址失败",
       [](HttpApi& a) { return a.UpdateVoicePath({.taskid = 1, .segment = {{.id = 2, .path = "/v/2.mp3"}}}); }},
      {"/aigc/narrate/pushtaskstatus", "更新任务状态失败",
       [](HttpApi& a) { return a.UpdateNarrateTaskStatus(1, contract::TaskStatus::Fail, "x", std::nullopt); }},
      {"/aigc/material/parse", "提交解析视频失败", [](HttpApi& a) { return a.ParseVideo({.id = 1}); }},
      {"/aigc/material/update", "更新视频信息失败", [](HttpApi& a) { return a.UpdateVideoMaterial({.id = 1}); }},
  };
  server.answerWith(jsonAnswer(200, R"({"status":3,"msg":"记录不存在"})"));
  for (const auto& c : cases) {
    auto refused = c.call(api);
    ASSERT_FALSE(refused) << c.path;
    // A refusal in the envelope yields its msg alone, without the wrapper's own text.
    EXPECT_EQ(refused.error().message(), "记录不存在") << c.path;
    EXPECT_EQ(server.requests().back().target, c.path);
    auto unreachableResult = c.call(down);
    ASSERT_FALSE(unreachableResult) << c.path;
    // When the exchange itself fails, the fixed text replaces the transport error completely. Full
    // equality is checked, so an appended host or cause would fail here.
    EXPECT_EQ(unreachableResult.error().message(), c.exchangeFailure);
  }
}

TEST_F(HttpApiTest, RecordRequestsKeepTheirKeysAndPresenceRules) {
  ASSERT_TRUE(api.UpdateVoicePath({.taskid = 4, .segment = {{.id = 2, .path = "/v/2.mp3"}}}));
  ASSERT_TRUE(api.ParseVideo({.id = 5, .duration = 61, .files = {.video_files = std::vector<FilesData>{{1, "u"}}}}));
  ASSERT_TRUE(api.UpdateVideoMaterial({.id = 6, .remarks = "片名"}));
  auto seen = server.requests();
  EXPECT_EQ(seen[0].body, R"({"taskid":4,"segment":[{"id":2,"path":"/v/2.mp3"}]})");
  // Inside files, the list that was not given is written as null. In the material update below,
  // fields that were not set are dropped, leaving just id and remarks.
  EXPECT_EQ(seen[1].body, R"({"id":5,"duration":61,"files":{"video_files":[{"id":1,"url":"u"}],"audio_file":null}})");
  EXPECT_EQ(seen[2].body, R"({"id":6,"remarks":"片名"})");
}

TEST_F(HttpApiTest, GetNarrateTaskDecodesTheBundle) {
  server.answerWith(jsonAnswer(200, R"({"status":2,"msg":"","data":{"task":{"id":12,"target":3},
      "segment":[{"id":1,"narration":"你好","start":1.5,"end":3}],"voice":null}})"));
  auto bundle = api.GetNarrateTask(12);
  ASSERT_TRUE(bundle) << bundle.error().message();
  // Also asserts that exactly one request was sent, so it has to run before the test makes
  // another.
  EXPECT_EQ(onlyBody(), R"({"id":12})");
  EXPECT_EQ(server.requests().back().target, "/aigc/narrate/gettask");
  EXPECT_EQ(bundle->Task.ID, 12);
  EXPECT_EQ(bundle->Task.Target, 3);
  ASSERT_EQ(bundle->Segment.size(), 1u);
  EXPECT_DOUBLE_EQ(bundle->Segment[0].Start, 1.5);
  // A null voice decodes to an absent value, not to a record full of zeros.
  EXPECT_FALSE(bundle->Voice.has_value());
}

// AES-256-CBC with PKCS#7 straight from OpenSSL, independent of the client's own crypto helpers.
std::string opensslEncrypt(const std::string& plain, const std::string& key, const std::string& iv) {
  // The free function acts as the deleter, so the cipher context is released on return.
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx{EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free};
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(iv.data()));
  // PKCS#7 adds between 1 and 16 bytes, so 16 extra are enough: the 19 bytes of
  // "upload-secret-token" encrypt to 32, within the 35 reserved.
  std::string out(plain.size() + 16, '\0');
  int n1 = 0, n2 = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  EVP_EncryptUpdate(ctx.get(), o, &n1, reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
  // The update step writes whole blocks only, here 16 bytes, and the final step puts the padded
  // last block right behind them. The resize then trims 35 to the 32 bytes written.
  EVP_EncryptFinal_ex(ctx.get(), o + n1, &n2);
  out.resize(static_cast<size_t>(n1 + n2));
  return out;
}

TEST_F(HttpApiTest, GetCfUrlDecryptsTheTokenWithTheLoginTokensDigest) {
  // This token has two roles: it authorises the request and its digest is the decryption key, so
  // it has to be set before both the encryption and the call.
  shared.setApikey("login-token-42");
  // An MD5 digest as hex text is 32 characters, exactly the key length of AES-256. The characters
  // themselves are the key, and the first 16 of them are the initialisation vector.
  auto key = crypto::md5Hex("login-token-42");
  auto encrypted = crypto::base64Encode(opensslEncrypt("upload-secret-token", key, key.substr(0, 16)));
  json::Json data = {{"serverurl", "https://cf.example"}, {"token", encrypted}, {"status", 1}, {"alikey", "ak"}};
  server.answerWith(jsonAnswer(200, json::Json{{"status", 2}, {"msg", ""}, {"data", data}}.dump()));

  auto url = api.GetCfUrl(true);
  ASSERT_TRUE(url) << url.error().message();
  EXPECT_EQ(url->token, "upload-secret-token");
  EXPECT_EQ(url->serverurl, "https://cf.example");
  EXPECT_EQ(onlyBody(), R"({"openproxy":true})");
  EXPECT_EQ(server.requests().back().header("Authorization"), "login-token-42");
  // The record writes its keys in its own order although the server's data object was sorted, and
  // leaves out geminikey, which the answer did not contain.
  EXPECT_EQ(json::OrderedJson(*url).dump(),
            R"({"serverurl":"https://cf.example","token":"upload-secret-token","status":1,"alikey":"ak"})");
}

TEST(CfTokenTest, RejectsCiphertextsThatCannotBeDecrypted) {
  auto key = crypto::md5Hex("t");
  auto block = [&](const std::string& plain) {
    // The false argument turns padding off, so the plaintext has to fill whole 16-byte blocks and
    // each case can choose its own padding bytes.
    return crypto::base64Encode(*crypto::aes256CbcEncrypt(plain, key, key.substr(0, 16), false));
  };
  struct Case {
    const char* name;
    std::string encrypted;
    std::string loginToken;
    bool ok;
    std::string plain;
  } cases[] = {
      {"empty", "", "t", false, ""},
      {"not base64", "%%%", "t", false, ""},
      {"partial block", crypto::base64Encode("0123456789"), "t", false, ""},
      {"padding beyond length", block(std::string(15, 'a') + "\x7f"), "t", false, ""},
      {"empty login token", block(std::string(16, '\x10')), "", false, ""},
      // The padding bytes themselves are not compared, only the count in the last byte.
      {"unchecked padding bytes", block("abcdefghijklm\x01\x02\x03"), "t", true, "abcdefghijklm"},
  };
  for (const auto& c : cases) {
    // "0123456789" decodes to 10 bytes, which is no multiple of 16. A last byte of 0x7f claims 127
    // padding bytes in a 16-byte block. In the accepted case the last byte is 3, so 16 - 3 = 13
    // characters remain.
    auto plain = decryptCfToken(c.encrypted, c.loginToken);
    ASSERT_EQ(plain.has_value(), c.ok) << c.name;
    if (c.ok) EXPECT_EQ(*plain, c.plain) << c.name;
  }
}

}  // namespace
}  // namespace mireval::cloud_client::test
