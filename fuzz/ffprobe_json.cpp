// ffprobe's JSON answer about a file nobody checked before it was imported.
#include "fuzz_input.hpp"
#include "media/probe.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto text = mireval::fuzz::asText(data, size);
  (void)mireval::media::parseVideoInfo(text);
  (void)mireval::media::parseVideoMediaInfo(text);
  (void)mireval::media::parseFrameRate(text);
  return 0;
}
