// File bodies as the server sends them (sendfile(2) on Linux, a buffered copy on Windows): exact bytes
// for every range, and a body never longer or shorter than its Content-Length on a connection that
// stays open.
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "base/http_client.hpp"
#include "raw_connection.hpp"
#include "resource/resource_server.hpp"
#include "support/temp_dir.hpp"

namespace mireval::resource {
namespace {

namespace fs = std::filesystem;

// The seed is fixed, so each call returns the same sequence and a failure repeats exactly. A
// shorter result is a prefix of a longer one.
std::string randomBytes(std::size_t n) {
  std::mt19937 generator{42};
  std::string bytes(n, '\0');
  for (auto& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

// Encodes all bytes but those isalnum accepts: '/' becomes %2F, and an '&' in a name cannot end
// the query value. The loop variable is unsigned because isalnum is undefined for most negative
// values.
std::string encodeComponent(const std::string& s) {
  std::string out;
  for (unsigned char c : s) out += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : fmt::format("%{:02X}", c);
  return out;
}

using Connection = test::RawConnection;

// 16 is the length of "Content-Length: ", and stoull stops at the CR that ends the line. The match
// is case-sensitive; a head without the field gives 0, which the comparisons with the real size
// then reject.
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

  // `extra` holds whole header lines, each with its own CRLF, because the blank line that ends the
  // head follows it directly.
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
  // A Range header names the last byte, while a case holds a length: 1000-5000999 is 5000999 -
  // 1000 + 1 = 5000000 bytes. 12 * 1024 * 1024 is 12582912, so the open range returns the final 17
  // bytes.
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
    // Compared inside EXPECT_TRUE so that a mismatch prints the size, not megabytes of random
    // bytes.
    EXPECT_TRUE(answer->body == content.substr(c.first, c.length))
        << c.range << ": " << answer->body.size() << " bytes";
  }
}

TEST_F(FileSendingTest, AFileThatShrinksWhileSentClosesTheConnectionShortOfItsLength) {
  const std::string path = (dir_ / "growing.mkv").string();
  { std::ofstream{path}; }
  fs::resize_file(path, 64 * 1024 * 1024);
  Connection connection{server_->port()};
  ASSERT_TRUE(connection.connected());
  ASSERT_TRUE(connection.send(get(path)));
  const std::string head = connection.readHead();
  ASSERT_TRUE(head.starts_with("HTTP/1.1 200")) << head;
  const uint64_t promised = contentLength(head);
  ASSERT_EQ(promised, 64u * 1024 * 1024);
  bool closed = false;
  // Only about 1 MiB is taken before the file is cut to 2 MiB. While the client does not read, the
  // rest of the 64 MiB waits behind full socket buffers, so the file shrinks with most of it still
  // unsent.
  connection.readBody(1024 * 1024, closed);
  fs::resize_file(path, 2 * 1024 * 1024);
  // Asks for more than can still come, so the read ends only at a close or at the time limit;
  // `closed` tells the two apart.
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
  ASSERT_TRUE(connection.send(get(path)));
  const std::string head = connection.readHead();
  ASSERT_EQ(contentLength(head), content.size()) << head;
  bool closed = false;
  std::string body = connection.readBody(4096, closed);
  { std::ofstream(path, std::ios::app | std::ios::binary) << randomBytes(4 * 1024 * 1024); }
  // Reads exactly the remaining 16777216 - 4096 = 16773120 bytes and leaves anything extra for the
  // check below.
  body += connection.readBody(content.size() - body.size(), closed);
  ASSERT_FALSE(closed);
  EXPECT_TRUE(body == content);

  // Nothing beyond the promised length came: the next answer starts right after it.
  ASSERT_TRUE(connection.send(get(path, "Range: bytes=0-9\r\n")));
  // A surplus byte would come before this status line, and starts_with would fail.
  const std::string next = connection.readHead();
  EXPECT_TRUE(next.starts_with("HTTP/1.1 206")) << next.substr(0, 40);
  EXPECT_EQ(connection.readBody(10, closed), content.substr(0, 10));
}

}  // namespace
}  // namespace mireval::resource
