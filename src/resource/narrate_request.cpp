/*
 * Turns the JSON body of a narration callback into a record; text that does not parse and
 * exceptions from reading fields both come back as a failed Result.
 */
#include "resource/narrate_request.hpp"

namespace mireval::resource {
namespace {

void optionalText(const json::Json& j, const char* key, std::optional<std::string>& out) {
  auto it = j.find(key);
  // Absent and null both leave out untouched, while an empty string sets it.
  if (it == j.end() || it->is_null()) return;
  std::string text;
  json::field(j, key, text);
  out = std::move(text);
}

}  // namespace

Result<NarrateRequst> decodeNarrateRequest(std::string_view body) {
  auto parsed = json::parse(body);
  if (!parsed) return fail(parsed.error());
  try {
    NarrateRequst r;
    json::field(*parsed, "id", r.Id);
    json::field(*parsed, "status", r.Status);
    optionalText(*parsed, "msg", r.Msg);
    optionalText(*parsed, "path", r.Path);
    return r;
  } catch (const std::exception& e) {
    return fail(errors::make(e.what()));
  }
}

}  // namespace mireval::resource
