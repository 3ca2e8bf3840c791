// A request to the loopback resource server as bytes on the wire: request line, headers (Host, Origin,
// Range, If-Range, If-Match, If-None-Match, If-Modified-Since, If-Unmodified-Since) and body, read with
// the server's own parser limits and answered by its router and by the file responder on a small file.
// The router's run key is "fuzzkey"; the seeds present it in the header, the query or a cookie.
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <filesystem>
#include <fstream>

#include "fuzz_input.hpp"
#include "resource/byte_ranges.hpp"
#include "resource/file_response.hpp"
#include "resource/file_source.hpp"
#include "resource/http_date.hpp"
#include "resource/router.hpp"

namespace http = boost::beast::http;
using namespace mireval;

namespace {

struct Fixture {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "mireval-fuzz-resource";
  std::filesystem::path file = dir / "public" / "a.mp4";
  resource::Router router{31321, dir / "public", "fuzzkey", {}, [](std::function<void()> job) { job(); }};
  Fixture() {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream{file} << std::string(1000, 'x');
  }
};

resource::Request toRequest(const http::request<http::string_body>& msg) {
  resource::Request r;
  r.method = std::string{msg.method_string()};
  r.target = std::string{msg.target()};
  for (const auto& field : msg) r.headers.emplace_back(std::string{field.name_string()}, std::string{field.value()});
  r.body = msg.body();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  auto text = fuzz::asText(data, size);
  (void)resource::planRanges(text, 1000);
  (void)resource::parseHttpDate(text);

  http::request_parser<http::string_body> parser;
  parser.body_limit(1024 * 1024);
  parser.header_limit(64 * 1024);
  parser.eager(true);
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(text.data(), text.size()), ec);
  if (ec || !parser.is_header_done()) return 0;
  auto request = toRequest(parser.get());
  (void)fixture.router.handle(request);
  if (auto file = resource::FileSource::open(fixture.file)) {
    auto reply = resource::serveFile(request, *file, "a.mp4");
    (void)reply.contentLength();
  }
  return 0;
}
