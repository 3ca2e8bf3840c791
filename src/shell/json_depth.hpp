// How deeply a JSON text nests, measured without parsing it: every later step that walks a parsed value
// (dumping it, copying it into events) recurses once per level.
#pragma once

#include <cstddef>
#include <string_view>

namespace mireval::shell {

// Whether no array or object in `text` lies more than `limit` levels deep. Brackets inside strings do
// not count. Pure, thread-safe; linear in the text.
bool nestingWithin(std::string_view text, std::size_t limit);

}  // namespace mireval::shell
