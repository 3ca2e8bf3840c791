// Standard file serving for one request, as RFC 9110 describes it: validators (Last-Modified, ETag),
// preconditions (If-Match, If-Unmodified-Since, If-None-Match, If-Modified-Since), byte ranges with
// If-Range, single ranges as 206, several as multipart/byteranges, 416 for nothing satisfiable, and HEAD.
// The body is described as file pieces and streamed later in chunks. Thread-safe; reads at most the
// file's first 512 bytes here (to sniff its type).
#pragma once

#include <memory>
#include <string>

#include "resource/file_source.hpp"
#include "resource/http_types.hpp"

namespace mireval::resource {

// `file` is an open regular file; `name` is used for the content type.
Reply serveFile(const Request& request, std::shared_ptr<FileSource> file, const std::string& name);

}  // namespace mireval::resource
