// An upload to the cloud: the Content-Type line (with its boundary), then the multipart body.
#include "fuzz_input.hpp"
#include "server/multipart.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto rest = mireval::fuzz::asText(data, size);
  auto contentType = mireval::fuzz::takeField(rest);
  (void)mireval::cloud::parseMultipart(contentType, rest);
  return 0;
}
