/*
 * Splits a multipart/form-data body into parts held in memory. parseMultipart takes the boundary
 * from the content type and walks the body from delimiter to delimiter, handing the bytes between
 * two of them to parsePart, which separates headers from content and uses parameter to read the
 * field and file names. The first malformed part or delimiter fails the whole parse, so a caller
 * gets either the complete list or an error. Parts own copies of their bytes and may outlive the
 * body.
 */
#include "server/multipart.hpp"
#include "base/text.hpp"

#include <algorithm>
#include <cctype>

namespace mireval::cloud {
namespace {

// The cast matters: std::isspace is undefined for a negative char, which a UTF-8 byte can be.
std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// The value of `key` among "; key=value" parameters, unquoted.
std::string parameter(std::string_view header, std::string_view key) {
  size_t pos = 0;
  // Text before the first semicolon, such as "form-data", is never compared. The name must match
  // whole and `key` must be lower case, so "name" does not pick up "filename".
  while ((pos = header.find(';', pos)) != std::string_view::npos) {
    ++pos;
    std::string_view rest = trim(header.substr(pos));
    auto eq = rest.find('=');
    if (eq == std::string_view::npos) continue;
    if (text::asciiLower(trim(rest.substr(0, eq))) != key) continue;
    std::string_view value = rest.substr(eq + 1);
    if (!value.empty() && value.front() == '"') {
      std::string out;
      for (size_t i = 1; i < value.size() && value[i] != '"'; ++i) {
        // A backslash is dropped and the character after it kept, so an escaped quote does not end
        // the value.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out += value[i];
      }
      return out;
    }
    return std::string(trim(value.substr(0, value.find(';'))));
  }
  return {};
}

Result<MultipartPart> parsePart(std::string_view raw) {
  auto headerEnd = raw.find("\r\n\r\n");
  if (headerEnd == std::string_view::npos) return fail(errors::make("multipart part without headers"));
  MultipartPart part;
  std::string_view headers = raw.substr(0, headerEnd);
  while (!headers.empty()) {
    auto eol = headers.find("\r\n");
    std::string_view line = headers.substr(0, eol);
    // The last header line has no CRLF, and npos + 2 would wrap round to 1, so the rest is emptied
    // explicitly to end the loop.
    headers = eol == std::string_view::npos ? std::string_view{} : headers.substr(eol + 2);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = text::asciiLower(trim(line.substr(0, colon)));
    std::string_view value = trim(line.substr(colon + 1));
    if (name == "content-disposition") {
      part.name = parameter(value, "name");
      part.fileName = parameter(value, "filename");
    } else if (name == "content-type") {
      part.contentType = std::string(value);
    }
  }
  part.body = std::string(raw.substr(headerEnd + 4));
  return part;
}

}  // namespace

Result<std::vector<MultipartPart>> parseMultipart(std::string_view contentType, std::string_view body) {
  if (!text::asciiLower(contentType).starts_with("multipart/form-data"))
    return fail(errors::make("not a multipart form"));
  std::string boundary = parameter(contentType, "boundary");
  if (boundary.empty()) return fail(errors::make("multipart form without boundary"));
  const std::string delimiter = "--" + boundary;
  auto pos = body.find(delimiter);
  if (pos == std::string_view::npos) return fail(errors::make("multipart boundary not found"));
  std::vector<MultipartPart> parts;
  for (;;) {
    // At the top of each round pos is at a delimiter. With boundary X, "--X" at 0 moves pos to 3,
    // and the CRLF moves it to 5, where the part begins.
    pos += delimiter.size();
    if (body.substr(pos, 2) == "--") return parts;
    if (body.substr(pos, 2) != "\r\n") return fail(errors::make("malformed multipart delimiter"));
    pos += 2;
    // The CRLF before a delimiter belongs to the delimiter, so it is searched for together with it
    // and stays out of the part's content.
    auto next = body.find("\r\n" + delimiter, pos);
    if (next == std::string_view::npos) return fail(errors::make("multipart body ends early"));
    auto part = parsePart(body.substr(pos, next - pos));
    if (!part) return fail(part.error());
    parts.push_back(std::move(*part));
    // Steps over that CRLF only, so that pos is at the dashes of the next delimiter again.
    pos = next + 2;
  }
}

}  // namespace mireval::cloud
