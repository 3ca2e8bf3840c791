#include "cloud_client/push_message.hpp"

#include "base/json.hpp"

namespace mireval::cloud_client {
namespace {

// A cursor over text already known to be one valid JSON object; it only finds where values begin and end.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_{text} {}

  void skipBlanks() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  void expect(char c) {
    skipBlanks();
    if (peek() == c) ++pos_;
  }
  // The string token at the cursor, quotes and escapes included.
  std::string_view stringToken() {
    size_t begin = pos_++;
    while (pos_ < text_.size() && text_[pos_] != '"') pos_ += text_[pos_] == '\\' ? 2 : 1;
    ++pos_;
    return text_.substr(begin, pos_ - begin);
  }
  // The value at the cursor, exactly as written.
  std::string_view valueToken() {
    skipBlanks();
    size_t begin = pos_;
    if (peek() == '"') return stringToken();
    int depth = 0;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '"') {
        stringToken();
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        if (depth == 0) break;
        --depth;
      }
      if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) break;
      ++pos_;
      if (depth == 0 && (c == '}' || c == ']')) break;
    }
    return text_.substr(begin, pos_ - begin);
  }

 private:
  std::string_view text_;
  size_t pos_{0};
};

// The raw text of the top-level member `key` (the last one when it is repeated), or "" when it is missing.
std::string rawMember(std::string_view object, std::string_view key) {
  Scanner s{object};
  std::string found;
  s.expect('{');
  for (s.skipBlanks(); s.peek() == '"'; s.skipBlanks()) {
    auto name = json::Json::parse(s.stringToken()).get<std::string>();
    s.expect(':');
    auto value = s.valueToken();
    if (name == key) found = std::string{value};
    s.expect(',');
  }
  return found;
}

}  // namespace

Result<PushMessage> decodePushMessage(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return fail(parsed.error());
  if (!parsed->is_object()) return fail(errors::format("cannot decode {} into a push message", parsed->type_name()));
  PushMessage m;
  try {
    json::field(*parsed, "type", m.type);
  } catch (const std::exception& e) {
    return fail(errors::make(e.what()));
  }
  m.data = rawMember(text, "data");
  if (m.data.empty()) m.data = "null";
  return m;
}

}  // namespace mireval::cloud_client
