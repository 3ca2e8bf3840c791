// Reading a multipart/form-data body (RFC 7578) as the upload server receives it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace mireval::cloud {

struct MultipartPart {
  std::string name;      // the form field
  std::string fileName;  // empty for plain fields
  std::string contentType;
  std::string body;
};

// Fails when the content type has no boundary or the body is not well formed.
Result<std::vector<MultipartPart>> parseMultipart(std::string_view contentType, std::string_view body);

}  // namespace mireval::cloud
