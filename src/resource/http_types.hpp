// The resource server's own request and reply records. The route handlers work on these, so only the
// connection code knows the HTTP library. Plain values: no locking, owned by the request's task.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "resource/file_source.hpp"

namespace mireval::resource {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;  // as sent, such as "GET"
  std::string target;  // path and query, still percent-encoded
  HeaderList headers;
  std::string body;

  // The first header of that name (compared without regard to case).
  std::optional<std::string> header(std::string_view name) const;
  // How many headers of that name arrived.
  std::size_t headerCount(std::string_view name) const;
  // The target's path part, still encoded.
  std::string_view path() const;
  // The target's query part after "?", empty when there is none.
  std::string_view query() const;
};

// One stretch of a reply body: either literal text or a range of the reply's file.
struct BodyPiece {
  std::string text;
  uint64_t offset{0};
  uint64_t length{0};
  bool fromFile{false};

  uint64_t size() const { return fromFile ? length : text.size(); }
};

struct Reply {
  int status{200};
  HeaderList headers;
  // The body, streamed piece by piece; a file piece reads from `file` when it is sent.
  std::vector<BodyPiece> pieces;
  std::shared_ptr<FileSource> file;
  // Headers only (HEAD, 304): Content-Length still tells the size the body would have.
  bool omitBody{false};

  void setHeader(std::string name, std::string value);
  std::optional<std::string> header(std::string_view name) const;
  uint64_t contentLength() const;
  void setText(std::string text);
};

// A JSON answer; nlohmann's objects keep their keys in ascending order, as the page expects.
Reply jsonReply(int status, const json::Json& body);
// An empty answer with only a status.
Reply emptyReply(int status);

}  // namespace mireval::resource
