// The cloud as an attacker on this machine would try it: bodies meant to fill its memory, fields of
// the wrong type, nesting and bytes no decoder expects. Each is refused or answered with an envelope, and
// the cloud goes on serving.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cloud_fixture.hpp"

namespace mireval::cloud::test {
namespace {

// Sends a request head by hand and answers the status line of what comes back.
std::string statusLineAfterHead(uint16_t port, const std::string& head) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  timeval limit{.tv_sec = 10, .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string answer;
  char buffer[512];
  while (answer.find("\r\n") == std::string::npos) {
    auto n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return answer.substr(0, answer.find("\r\n"));
}

std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

class HostileCloudTest : public CloudFixture {};

TEST_F(HostileCloudTest, JsonPathsTakeSmallBodiesWhileUploadsTakeFiles) {
  // A 256 MB login is refused from its declared length, before a byte of it is read.
  EXPECT_EQ(statusLineAfterHead(cloud_->port(),
                                "POST /user/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Content-Type: application/json\r\nContent-Length: 268435456\r\n\r\n"),
            "HTTP/1.1 413 Payload Too Large");
  const std::string big(2 * 1024 * 1024, 'a');
  EXPECT_EQ(post("/user/login", {{"acc", big}, {"pass", "x"}}, "").status, 413);
  EXPECT_EQ(post("/aigc/user/info", {{"pad", big}}, login(kAlice)).status, 413);

  // The upload path and the voice sample, which carry files, still take more than a JSON request may.
  const std::string token = login(kAlice);
  json::Json grant = api("/aigc/file/gettoken", {{"upload_type", 1}, {"file_name", "a.mp4"}, {"file_size", 5}}, token);
  HttpResult upload = httpUpload(grant["data"]["server_url"].get<std::string>() + "/api/file/upload",
                                 grant["data"]["token"].get<std::string>(), "a.mp4", big);
  EXPECT_EQ(upload.status, 200) << upload.body.substr(0, 200);
  HttpResult sample =
      post("/aigc/voice/clone", {{"name", "n"}, {"spk_audio_base64", crypto::base64Encode(big)}}, token);
  EXPECT_EQ(sample.status, 200);
  EXPECT_EQ(sample.json()["status"], 1);  // read, and refused as no sound
}

TEST_F(HostileCloudTest, MalformedBodiesGetAnAnswerAndTheCloudGoesOn) {
  const std::string token = login(kAlice);
  struct Case {
    std::string what, path, body, token;
  };
  const Case cases[] = {
      {"wrong-typed login fields", "/user/login", R"({"acc":5,"pass":["x"]})", ""},
      {"a login that is a list", "/user/login", R"([1,2,3])", ""},
      {"a login nested deeply", "/user/login", R"({"acc":)" + nested(100000) + "}", ""},
      {"invalid UTF-8", "/user/login", "{\"acc\":\"\xff\xfe\",\"pass\":\"x\"}", ""},
      {"a NUL in a field", "/user/login", R"({"acc":"138\u0000","pass":"x"})", ""},
      {"not JSON", "/aigc/user/info", "acc=1&pass=2", token},
      {"wrong-typed paging", "/aigc/voice/clonelist", R"({"page":"1","size":{"n":1}})", token},
      {"a deep clone request", "/aigc/voice/clone", R"({"name":)" + nested(100000) + "}", token},
  };
  for (const auto& c : cases) {
    HttpResult r = httpPost(cloud_->url() + c.path, c.body, c.token);
    EXPECT_NE(r.status, 0) << c.what;
    EXPECT_LT(r.status, 500) << c.what << ": " << r.body.substr(0, 200);
  }
  EXPECT_FALSE(login(kAlice).empty());
}

}  // namespace
}  // namespace mireval::cloud::test
