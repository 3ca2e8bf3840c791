/*
 * Finds a MIME type by two independent routes: a table lookup on the file name's extension, and a
 * chain of tests on the first bytes. The chain runs from fixed signatures through HTML tags to a
 * check for control bytes, and the first test that fits decides. The two functions do not call
 * each other, so the caller chooses which goes first.
 */
#include "resource/content_type.hpp"
#include "base/text.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace mireval::resource {
namespace {

// Keys are lower case and include the dot, because the lookup compares them with a lowered suffix
// that starts at the dot. The array size has to be raised when an entry is added.
constexpr std::array<std::pair<std::string_view, std::string_view>, 44> kByExtension{{
    {".mp4", "video/mp4"},
    {".m4v", "video/mp4"},
    {".mov", "video/quicktime"},
    {".webm", "video/webm"},
    {".mkv", "video/x-matroska"},
    {".avi", "video/x-msvideo"},
    {".flv", "video/x-flv"},
    {".ts", "video/mp2t"},
    {".mpg", "video/mpeg"},
    {".mpeg", "video/mpeg"},
    {".wmv", "video/x-ms-wmv"},
    {".mp3", "audio/mpeg"},
    {".wav", "audio/wav"},
    {".m4a", "audio/mp4"},
    {".aac", "audio/aac"},
    {".flac", "audio/flac"},
    {".ogg", "audio/ogg"},
    {".opus", "audio/ogg"},
    {".wma", "audio/x-ms-wma"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".png", "image/png"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".bmp", "image/bmp"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".avif", "image/avif"},
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".txt", "text/plain; charset=utf-8"},
    {".srt", "text/plain; charset=utf-8"},
    {".ass", "text/plain; charset=utf-8"},
    {".vtt", "text/vtt; charset=utf-8"},
    {".xml", "text/xml; charset=utf-8"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".pdf", "application/pdf"},
}};

// The size test comes first because substr throws when the offset lies past the end.
bool at(std::string_view head, std::size_t offset, std::string_view magic) {
  return head.size() >= offset + magic.size() && head.substr(offset, magic.size()) == magic;
}

bool looksLikeHtml(std::string_view head) {
  auto start = head.find_first_not_of(" \t\r\n\f");
  if (start == std::string_view::npos) return false;
  // Sixteen characters are enough for the longest tag in the list, "<!doctype html", which has 14.
  std::string opening = text::asciiLower(head.substr(start, 16));
  for (std::string_view tag : {"<!doctype html", "<html", "<head", "<body", "<script", "<p", "<div", "<!--"}) {
    if (opening.starts_with(tag)) return true;
  }
  return false;
}

// Tab, line feed, form feed, carriage return and escape are allowed, and so are bytes from 0x80
// up, which keeps UTF-8 text from counting as binary. The parameter must be unsigned: as negative
// chars those bytes would pass the first comparison.
bool isBinary(std::string_view head) {
  return std::any_of(head.begin(), head.end(), [](unsigned char c) {
    return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
  });
}

}  // namespace

std::optional<std::string> contentTypeByExtension(std::string_view fileName) {
  auto dot = fileName.rfind('.');
  auto slash = fileName.find_last_of("/\\");
  // A dot before the last separator belongs to a directory: in "v1.2/readme" the dot is at 2 and
  // the slash at 4, so there is no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
  std::string ext = text::asciiLower(fileName.substr(dot));
  for (const auto& [e, type] : kByExtension) {
    if (e == ext) return std::string{type};
  }
  return std::nullopt;
}

std::string sniffContentType(std::string_view head) {
  head = head.substr(0, 512);
  if (at(head, 4, "ftyp")) return "video/mp4";
  if (at(head, 0, "\x1A\x45\xDF\xA3")) return "video/webm";
  // RIFF is a shared container: bytes 4 to 7 hold a length, and the name at offset 8 tells the
  // formats apart.
  if (at(head, 0, "RIFF") && at(head, 8, "WEBP")) return "image/webp";
  if (at(head, 0, "RIFF") && at(head, 8, "WAVE")) return "audio/wav";
  if (at(head, 0, "RIFF") && at(head, 8, "AVI ")) return "video/avi";
  // Without an ID3 tag, MPEG audio starts with eleven set bits. FF FB fits, since FB & E0 is E0; a
  // JPEG's FF D8 does not, since D8 & E0 is C0.
  if (at(head, 0, "ID3") || (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
                             (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0)) {
    return "audio/mpeg";
  }
  if (at(head, 0, "OggS")) return "application/ogg";
  if (at(head, 0, "fLaC")) return "audio/flac";
  if (at(head, 0, "\x89PNG\r\n\x1A\n")) return "image/png";
  if (at(head, 0, "\xFF\xD8\xFF")) return "image/jpeg";
  if (at(head, 0, "GIF87a") || at(head, 0, "GIF89a")) return "image/gif";
  if (at(head, 0, "BM")) return "image/bmp";
  if (at(head, 0, "%PDF-")) return "application/pdf";
  if (at(head, 0, "PK\x03\x04")) return "application/zip";
  if (at(head, 0, "\x1F\x8B\x08")) return "application/x-gzip";
  if (at(head, 0, "wOFF")) return "font/woff";
  if (at(head, 0, "wOF2")) return "font/woff2";
  // The explicit length is needed because the literal begins with a zero byte: built from the bare
  // pointer, the view would be empty and match every head.
  if (at(head, 0, std::string_view{"\x00\x01\x00\x00", 4})) return "font/ttf";
  if (at(head, 0, "OTTO")) return "font/otf";
  if (looksLikeHtml(head)) return "text/html; charset=utf-8";
  // Comes after the signatures because some of them, such as "%PDF-", are plain ASCII and could
  // pass as text. An empty head also ends here.
  if (!isBinary(head)) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace mireval::resource
