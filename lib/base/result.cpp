/*
 * Walks cause chains to find a code, and builds wrapped errors whose text absorbs the cause's
 * message.
 */
#include "base/result.hpp"

namespace mireval {

bool Error::has(std::string_view code) const {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    if (e->code() == code) return true;
  }
  return false;
}

namespace errors {

// Only the first placeholder is replaced, and %w wins over %v: "load: %v" with cause "no file"
// gives "load: no file", and has() no longer finds the cause's code.
Error wrap(std::string_view pattern, const Error& cause) {
  std::string text{pattern};
  bool keep = false;
  if (auto at = text.find("%w"); at != std::string::npos) {
    text.replace(at, 2, cause.message());
    keep = true;
  } else if (auto at2 = text.find("%v"); at2 != std::string::npos) {
    text.replace(at2, 2, cause.message());
  } else {
    keep = true;
  }
  return Error{std::move(text), {}, keep ? std::make_shared<const Error>(cause) : nullptr};
}

Error canceled() {
  return Error{"context canceled", "canceled"};
}

}  // namespace errors
}  // namespace mireval
