// The callback record of POST /callback/narrate ("NarrateRequst" on the wire): a task's new stage as a
// local process reports it. Plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"

namespace mireval::resource {

struct NarrateRequst {
  int64_t Id{0};
  std::string Status;
  std::optional<std::string> Msg;
  std::optional<std::string> Path;
};

// By the record rules: unknown keys ignored, missing or null keeps the zero value, a wrong type fails
// with the decoder's text.
Result<NarrateRequst> decodeNarrateRequest(std::string_view body);

}  // namespace mireval::resource
