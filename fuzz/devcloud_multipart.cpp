// An upload to the local cloud: the Content-Type line (with its boundary), then the multipart body.
#include "fuzz_input.hpp"
#include "multipart.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto rest = mireval::fuzz::asText(data, size);
  auto contentType = mireval::fuzz::takeField(rest);
  (void)mireval::devcloud::parseMultipart(contentType, rest);
  return 0;
}
