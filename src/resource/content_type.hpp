// The Content-Type of a served file: from the file name's extension, and when that is not known, from
// the first bytes (a small subset of the WHATWG sniffing rules). Pure functions, thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mireval::resource {

// Nothing when the extension is not in the table. Compared without regard to case.
std::optional<std::string> contentTypeByExtension(std::string_view fileName);
// From up to the first 512 bytes; "application/octet-stream" when nothing fits.
std::string sniffContentType(std::string_view head);

}  // namespace mireval::resource
