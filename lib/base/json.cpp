/*
 * Turns the parser's exceptions into error Results that keep its message.
 */
#include "base/json.hpp"

namespace mireval::json {

Result<Json> parse(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return fail(errors::make(e.what()));
  }
}

}  // namespace mireval::json
