/*
 * Decides how one file request is answered and describes the body as pieces, without sending
 * anything. serveFile derives the validators from the file's size and modification time, lets
 * evaluate test the preconditions, and only then determines the type and the ranges. The range
 * plan finally selects the status and the pieces: the whole file, one stretch, several stretches
 * between multipart headers, or an error text.
 */
#include "resource/file_response.hpp"

#include <array>

#include <fmt/format.h>

#include "base/crypto.hpp"
#include "resource/byte_ranges.hpp"
#include "resource/content_type.hpp"
#include "resource/http_date.hpp"

namespace mireval::resource {
namespace {

using std::chrono::sys_seconds;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Size and modification time: it changes whenever the content is replaced or rewritten, which is what
// a player resuming a download needs to know.
std::string entityTag(const FileSource& file) {
  // The quotes are part of the tag, so it can be compared directly with items from a request
  // header. A time count of 16 and a size of 255 give "10-ff".
  return fmt::format("\"{:x}-{:x}\"", file.modified().time_since_epoch().count(), file.size());
}

// Compares entity tags of a list such as `"a", W/"b"`; `strong` lets no weak tag match.
bool tagListMatches(std::string_view list, std::string_view ours, bool strong) {
  while (!list.empty()) {
    auto comma = list.find(',');
    auto item = trim(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    if (item == "*") return true;
    if (item.starts_with("W/")) {
      if (strong) continue;
      // Weak comparison ignores the prefix, so W/"10-ff" matches our "10-ff".
      item.remove_prefix(2);
    }
    if (item == ours) return true;
  }
  return false;
}

// serveFile answers NotModified with 304 and Failed with 412; Proceed goes on to the body.
enum class Precondition { Proceed, NotModified, Failed };

// RFC 9110 section 13.2.2, in its order.
Precondition evaluate(const Request& req, sys_seconds modified, const std::string& tag) {
  bool getOrHead = req.method == "GET" || req.method == "HEAD";
  // A tag header hides its date counterpart: the else branches look at a date only when the
  // matching tag header is absent. A date that does not parse is ignored.
  if (auto ifMatch = req.header("If-Match")) {
    if (!tagListMatches(*ifMatch, tag, true)) return Precondition::Failed;
  } else if (auto ius = req.header("If-Unmodified-Since")) {
    auto date = parseHttpDate(trim(*ius));
    if (date && modified > *date) return Precondition::Failed;
  }
  if (auto inm = req.header("If-None-Match")) {
    // A match means the client already has this content, which is good news for a read but a
    // failed condition for other methods.
    if (tagListMatches(*inm, tag, false)) return getOrHead ? Precondition::NotModified : Precondition::Failed;
  } else if (auto ims = req.header("If-Modified-Since"); ims && getOrHead) {
    auto date = parseHttpDate(trim(*ims));
    // Equality counts as unchanged, so a client that sends back our Last-Modified gets 304.
    if (date && modified <= *date) return Precondition::NotModified;
  }
  return Precondition::Proceed;
}

// If-Range: the range applies only while the representation is the one the client already holds.
bool rangeStillApplies(const Request& req, sys_seconds modified, const std::string& tag) {
  auto ifRange = req.header("If-Range");
  if (!ifRange) return true;
  auto value = trim(*ifRange);
  // The first characters tell a tag from a date. A weak tag cannot equal ours, which starts with a
  // quote, so it leads to the whole file.
  if (value.starts_with("\"") || value.starts_with("W/")) return value == tag;
  auto date = parseHttpDate(value);
  // The date must match exactly, unlike in If-Modified-Since: a later date does not show that the
  // client holds these bytes. An unparseable one also drops the range.
  return date && *date == modified;
}

// The file is read only when the extension is unknown. A failed read counts as an empty head,
// which the sniffer reports as plain text.
std::string contentTypeOf(FileSource& file, const std::string& name) {
  if (auto byName = contentTypeByExtension(name)) return *byName;
  std::array<char, 512> head{};
  auto got = file.read(0, head.data(), head.size());
  return sniffContentType(std::string_view{head.data(), got ? *got : 0});
}

// The last position is inclusive: offset 0 and length 100 of 1000 give "bytes 0-99/1000".
std::string contentRange(const ByteRange& r, uint64_t size) {
  return fmt::format("bytes {}-{}/{}", r.first, r.last(), size);
}

// Alternates a text piece holding the part's headers with a piece of the file, then adds the
// closing delimiter. The line break before a delimiter belongs to the delimiter and not to the
// file bytes, so the first part has none.
void addMultipartBody(Reply& reply, const std::vector<ByteRange>& ranges, uint64_t size, const std::string& type) {
  std::string boundary = crypto::uuidV4();
  std::erase(boundary, '-');
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    reply.pieces.push_back(
        BodyPiece{.text = fmt::format("{}--{}\r\nContent-Type: {}\r\nContent-Range: {}\r\n\r\n", i == 0 ? "" : "\r\n",
                                      boundary, type, contentRange(ranges[i], size))});
    reply.pieces.push_back(BodyPiece{.offset = ranges[i].first, .length = ranges[i].length, .fromFile = true});
  }
  reply.pieces.push_back(BodyPiece{.text = fmt::format("\r\n--{}--\r\n", boundary)});
  reply.setHeader("Content-Type", "multipart/byteranges; boundary=" + boundary);
}

}  // namespace

Reply serveFile(const Request& request, std::shared_ptr<FileSource> file, const std::string& name) {
  // Size and time are taken once here, so the tag, the ranges and the headers describe the same
  // state.
  const uint64_t size = file->size();
  const auto modified = file->modified();
  const std::string tag = entityTag(*file);

  Reply reply;
  reply.setHeader("Accept-Ranges", "bytes");
  reply.setHeader("ETag", tag);
  reply.setHeader("Last-Modified", formatHttpDate(modified));

  switch (evaluate(request, modified, tag)) {
    case Precondition::NotModified:
      reply.status = 304;
      reply.omitBody = true;
      return reply;
    case Precondition::Failed:
      reply.status = 412;
      return reply;
    case Precondition::Proceed:
      break;
  }

  // Done after the preconditions, so a 304 or 412 needs no read for sniffing.
  const std::string type = contentTypeOf(*file, name);
  reply.setHeader("Content-Type", type);
  reply.file = file;
  reply.omitBody = request.method == "HEAD";

  RangePlan plan;
  auto range = request.header("Range");
  // If any of these tests fails, the plan keeps its default and the whole file is described.
  if (range && request.method == "GET" && rangeStillApplies(request, modified, tag)) {
    plan = planRanges(*range, size);
  }
  switch (plan.outcome) {
    case RangeOutcome::WholeFile:
      reply.pieces.push_back(BodyPiece{.offset = 0, .length = size, .fromFile = true});
      break;
    case RangeOutcome::Unsatisfiable:
      reply.status = 416;
      // The body is now a short text, so the reply lets go of the file.
      reply.file = nullptr;
      reply.setHeader("Content-Range", fmt::format("bytes */{}", size));
      reply.setHeader("Content-Type", "text/plain; charset=utf-8");
      reply.setText("invalid range: failed to overlap");
      break;
    case RangeOutcome::Partial:
      reply.status = 206;
      // Counts the ranges that are left, not those requested: "0-9,5000-" on 1000 bytes keeps one
      // and gets a plain 206.
      if (plan.ranges.size() == 1) {
        reply.setHeader("Content-Range", contentRange(plan.ranges.front(), size));
        reply.pieces.push_back(
            BodyPiece{.offset = plan.ranges.front().first, .length = plan.ranges.front().length, .fromFile = true});
      } else {
        addMultipartBody(reply, plan.ranges, size, type);
      }
      break;
  }
  return reply;
}

}  // namespace mireval::resource
