/*
 * Checks the building blocks of the push channel without opening a connection: splitting a message
 * into its type and raw data, turning an address and a token into a connection target, recognising
 * loopback hosts, and choosing the cloud addresses. The first three depend on their arguments
 * alone. The address choice also depends on environment variables and on what UseCloud set, which
 * outlives the call, so the test that calls UseCloud stands last.
 */
#include <gtest/gtest.h>

#include "cloud_client/cloud_urls.hpp"
#include "cloud_client/push_message.hpp"
#include "cloud_client/ws_url.hpp"
#include "support/temp_dir.hpp"

namespace mireval::cloud_client {
namespace {

TEST(PushMessageTest, KeepsTheDataMemberAsRawText) {
  struct Case {
    const char* text;
    const char* type;
    const char* data;
  } cases[] = {
      {R"({"type":"clipTask","data":{"id":5}})", "clipTask", R"({"id":5})"},
      {R"({ "data" : { "id": 5, "speek" : true } , "type":"clipTask"})", "clipTask", R"({ "id": 5, "speek" : true })"},
      {R"({"type":"alertEvent","data":"a \"}\" text"})", "alertEvent", R"("a \"}\" text")"},
      {R"({"type":"x","data":[1,{"a":"]"}],"more":{}})", "x", R"([1,{"a":"]"}])"},
      {R"({"type":"x","data":-1.5e3})", "x", "-1.5e3"},
      {R"({"type":"pong","data":null})", "pong", "null"},
      {R"({"type":"pong"})", "pong", "null"},
      {R"({"type":"x","data":1,"data":{"b":2}})", "x", R"({"b":2})"},
      {R"({"type":"x","meta":{"data":1},"data":true})", "x", "true"},
  };
  for (const auto& c : cases) {
    auto m = decodePushMessage(c.text);
    ASSERT_TRUE(m) << c.text;
    EXPECT_EQ(m->type, c.type) << c.text;
    // Data is compared as text, so inner spacing and number spelling such as -1.5e3 have to
    // survive. A missing member reads as "null", the last of two duplicates wins, and a "data" key
    // nested inside meta is not mistaken for the real one.
    EXPECT_EQ(m->data, c.data) << c.text;
  }
}

TEST(PushMessageTest, RejectsWhatIsNotAMessage) {
  // Valid JSON is not enough: the top level has to be an object and type a string. Truncated and
  // empty texts fail as well.
  for (const char* text : {"not json", "[1]", R"({"type":5,"data":1})", "", R"({"type":"x")"}) {
    EXPECT_FALSE(decodePushMessage(text)) << text;
  }
}

TEST(WsUrlTest, AddsAppThenTokenAndKeepsTheTokenOutOfTheDisplayForm) {
  struct Case {
    const char* url;
    const char* token;
    bool secure;
    const char* host;
    const char* port;
    const char* target;
  } cases[] = {
      {"ws://127.0.0.1:8080/ws", "abc", false, "127.0.0.1", "8080", "/ws?app=1&token=abc"},
      {"wss://push.example.com/ws", "a+b c/é", true, "push.example.com", "443", "/ws?app=1&token=a%2Bb+c%2F%C3%A9"},
      {"ws://localhost", "", false, "localhost", "80", "/?app=1&token="},
      {"ws://[::1]:9000/ws?v=2", "t", false, "::1", "9000", "/ws?v=2&app=1&token=t"},
  };
  for (const auto& c : cases) {
    auto e = pushChannelEndpoint(c.url, c.token);
    ASSERT_TRUE(e) << c.url << ": " << e.error().message();
    EXPECT_EQ(e->secure, c.secure) << c.url;
    EXPECT_EQ(e->host, c.host) << c.url;
    EXPECT_EQ(e->port, c.port) << c.url;
    // The token is form-encoded: in "a+b c/é" the plus becomes %2B, the space +, the slash %2F and
    // the two UTF-8 bytes of é %C3%A9. A plus left as it is would be read back as a space. An
    // existing query is extended with &, and an empty path becomes /.
    EXPECT_EQ(e->target, c.target) << c.url;
    EXPECT_EQ(e->display.find("token"), std::string::npos) << c.url;
  }
}

TEST(WsUrlTest, RejectsUnusableAndUnencryptedRemoteUrls) {
  for (const char* url :
       {"", "http://127.0.0.1/ws", "ws://", "ws://:80/ws", "ws://127.0.0.1:0/ws", "ws://127.0.0.1:70000/ws",
        "ws://[::1/ws", "ws://user@127.0.0.1/ws", "ws://example.com/ws", "ws://10.0.0.5:8080/ws"}) {
    auto e = pushChannelEndpoint(url, "secret");
    ASSERT_FALSE(e) << url;
    EXPECT_EQ(e.error().message().find("secret"), std::string::npos);
  }
}

TEST(CloudUrlsTest, LoopbackHostsAndTheEncryptionRule) {
  for (const char* host : {"localhost", "LOCALHOST", "127.0.0.1", "127.1.2.3", "::1", "[::1]", "0:0:0:0:0:0:0:1"}) {
    EXPECT_TRUE(isLoopbackHost(host)) << host;
  }
  for (const char* host :
       {"", "localhost.evil.com", "128.0.0.1", "127.0.0", "127.0.0.1.5", "::2", "1::1", "example.com"}) {
    // The whole host has to match, not just its beginning: "localhost.evil.com" is a remote name,
    // and 127.0.0 and 127.0.0.1.5 do not have four parts.
    EXPECT_FALSE(isLoopbackHost(host)) << host;
  }
  EXPECT_TRUE(requireEncryptedUnlessLoopback("https://api.example.com"));
  EXPECT_TRUE(requireEncryptedUnlessLoopback("http://127.0.0.1:9/x"));
  EXPECT_FALSE(requireEncryptedUnlessLoopback("http://api.example.com"));
  // Loopback excuses missing encryption, not an unsupported scheme.
  EXPECT_FALSE(requireEncryptedUnlessLoopback("ftp://127.0.0.1"));
}

TEST(CloudUrlsTest, EnvironmentOverridesTheBuildSettings) {
  {
    mireval::test::ScopedEnv api{"MIREVAL_API_URL", "http://127.0.0.1:7000/"};
    mireval::test::ScopedEnv ws{"MIREVAL_WS_URL", "ws://127.0.0.1:7000/ws"};
    // The trailing slash is dropped, so request paths that begin with a slash can be appended
    // without doubling it.
    EXPECT_EQ(ApiBaseUrl(), "http://127.0.0.1:7000");
    EXPECT_EQ(PushChannelUrl(), "ws://127.0.0.1:7000/ws");
  }
  // One setting is given as null and the other as empty text; both have to count as not
  // configured.
  mireval::test::ScopedEnv api{"MIREVAL_API_URL", nullptr};
  mireval::test::ScopedEnv ws{"MIREVAL_WS_URL", ""};
  // Out of the box the build names no cloud, so the program starts its own beside itself.
  EXPECT_FALSE(CloudConfigured());
}

TEST(CloudUrlsTest, TheCloudTheProgramStartedWinsOverEverySetting) {
  mireval::test::ScopedEnv api{"MIREVAL_API_URL", "http://127.0.0.1:7000"};
  // The environment still names port 7000, so reading 7100 below shows which source takes
  // precedence.
  UseCloud("http://127.0.0.1:7100", "ws://127.0.0.1:7100/ws");
  EXPECT_EQ(ApiBaseUrl(), "http://127.0.0.1:7100");
  EXPECT_EQ(PushChannelUrl(), "ws://127.0.0.1:7100/ws");
}

}  // namespace
}  // namespace mireval::cloud_client
