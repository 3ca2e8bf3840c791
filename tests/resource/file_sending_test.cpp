// File bodies go out through sendfile(2): exact bytes for every range, and a body never longer or
// shorter than its Content-Length on a connection that stays open.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "base/http_client.hpp"
#include "resource/resource_server.hpp"
#include "support/temp_dir.hpp"

namespace mireval::resource {
namespace {

namespace fs = std::filesystem;

std::string randomBytes(std::size_t n) {
  std::mt19937 generator{42};
  std::string bytes(n, '\0');
  for (auto& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

std::string encodeComponent(const std::string& s) {
  std::string out;
  for (unsigned char c : s) out += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : fmt::format("%{:02X}", c);
  return out;
}

// A raw keep-alive connection, so the test sees exactly what goes over the wire.
class Connection {
 public:
  explicit Connection(uint16_t port) : fd_{::socket(AF_INET, SOCK_STREAM, 0)} {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{.tv_sec = 20, .tv_usec = 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Connection() { ::close(fd_); }
  bool connected() const { return connected_; }

  void send(const std::string& text) { ASSERT_EQ(::write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }

  // Reads up to the end of the head; answers the head and keeps what followed it.
  std::string readHead() {
    while (buffered_.find("\r\n\r\n") == std::string::npos) {
      if (readSome() <= 0) return {};
    }
    auto end = buffered_.find("\r\n\r\n") + 4;
    std::string head = buffered_.substr(0, end);
    buffered_.erase(0, end);
    return head;
  }

  // Reads exactly n bytes, or fewer when the peer closes first (`closed` tells which).
  std::string readBody(std::size_t n, bool& closed) {
    closed = false;
    while (buffered_.size() < n) {
      auto got = readSome();
      if (got == 0) {
        closed = true;
        break;
      }
      if (got < 0) break;  // time limit: neither the bytes nor the end came
    }
    std::string body = buffered_.substr(0, std::min(n, buffered_.size()));
    buffered_.erase(0, body.size());
    return body;
  }

 private:
  ssize_t readSome() {
    char chunk[65536];
    auto got = ::read(fd_, chunk, sizeof chunk);
    if (got > 0) buffered_.append(chunk, static_cast<std::size_t>(got));
    return got;
  }

  int fd_;
  bool connected_{false};
  std::string buffered_;
};

uint64_t contentLength(const std::string& head) {
  auto at = head.find("Content-Length: ");
  return at == std::string::npos ? 0 : std::stoull(head.substr(at + 16));
}

class FileSendingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<ResourceServer>(ResourceServerOptions{.port = 0, .publicDir = dir_ / "public"});
    ASSERT_TRUE(server_->start());
  }

  std::string get(const std::string& path, const std::string& extra = "") const {
    return fmt::format("GET /file?file={}&key={} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n{}\r\n", encodeComponent(path),
                       runKey(), server_->port(), extra);
  }

  test::TempDir dir_;
  std::unique_ptr<ResourceServer> server_;
};

TEST_F(FileSendingTest, EveryRangeHasTheExactBytes) {
  // Larger than the socket buffers, so the sending waits for the reader many times.
  const std::string content = randomBytes(12 * 1024 * 1024 + 17);
  const std::string path = (dir_ / "clip.mp4").string();
  test::writeFile(path, content);
  const std::string url =
      fmt::format("http://127.0.0.1:{}/file?file={}&key={}", server_->port(), encodeComponent(path), runKey());
  struct Case {
    std::string range;
    std::size_t first, length;
  } cases[] = {
      {"", 0, content.size()},
      {"bytes=1000-5000999", 1000, 5000000},
      {"bytes=-4097", content.size() - 4097, 4097},
      {"bytes=12582912-", 12582912, content.size() - 12582912},
  };
  for (const auto& c : cases) {
    http::Headers headers;
    if (!c.range.empty()) headers.emplace_back("Range", c.range);
    auto answer = http::perform({.url = url, .headers = headers, .timeout = std::chrono::seconds(30)});
    ASSERT_TRUE(answer) << c.range;
    EXPECT_EQ(answer->status, c.range.empty() ? 200 : 206) << c.range;
    EXPECT_TRUE(answer->body == content.substr(c.first, c.length)) << c.range << ": " << answer->body.size() << " bytes";
  }
}

TEST_F(FileSendingTest, AFileThatShrinksWhileSentClosesTheConnectionShortOfItsLength) {
  const std::string path = (dir_ / "growing.mkv").string();
  { std::ofstream{path}; }
  fs::resize_file(path, 64 * 1024 * 1024);
  Connection connection{server_->port()};
  ASSERT_TRUE(connection.connected());
  connection.send(get(path));
  const std::string head = connection.readHead();
  ASSERT_TRUE(head.starts_with("HTTP/1.1 200")) << head;
  const uint64_t promised = contentLength(head);
  ASSERT_EQ(promised, 64u * 1024 * 1024);
  bool closed = false;
  connection.readBody(1024 * 1024, closed);
  fs::resize_file(path, 2 * 1024 * 1024);
  auto rest = connection.readBody(promised, closed);
  EXPECT_TRUE(closed) << "the connection must end, not wait";
  EXPECT_LT(1024 * 1024 + rest.size(), promised);
}

TEST_F(FileSendingTest, AFileThatGrowsWhileSentSendsOnlyWhatItPromised) {
  const std::string content = randomBytes(16 * 1024 * 1024);
  const std::string path = (dir_ / "recording.ts").string();
  test::writeFile(path, content);
  Connection connection{server_->port()};
  ASSERT_TRUE(connection.connected());
  connection.send(get(path));
  const std::string head = connection.readHead();
  ASSERT_EQ(contentLength(head), content.size()) << head;
  bool closed = false;
  std::string body = connection.readBody(4096, closed);
  { std::ofstream(path, std::ios::app | std::ios::binary) << randomBytes(4 * 1024 * 1024); }
  body += connection.readBody(content.size() - body.size(), closed);
  ASSERT_FALSE(closed);
  EXPECT_TRUE(body == content);

  // Nothing beyond the promised length came: the next answer starts right after it.
  connection.send(get(path, "Range: bytes=0-9\r\n"));
  const std::string next = connection.readHead();
  EXPECT_TRUE(next.starts_with("HTTP/1.1 206")) << next.substr(0, 40);
  EXPECT_EQ(connection.readBody(10, closed), content.substr(0, 10));
}

}  // namespace
}  // namespace mireval::resource
