// Subtitle layout and the ASS file for any UTF-8 (or not) text the script may contain. The first byte
// picks the line width, so narrow and wide layouts are both reached.
#include "fuzz_input.hpp"
#include "media/probe.hpp"
#include "media/subtitle_ass.hpp"
#include "media/subtitle_layout.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mireval;
  if (size == 0) return 0;
  int maxWidth = data[0] % 64 - 2;  // includes zero and negative widths
  auto text = fuzz::asText(data + 1, size - 1);
  auto lines = media::AutoCalculate(text, maxWidth, true, (data[0] & 0x40) != 0, 1.5, 7.25);
  media::Subtitle style;
  media::VideoInfo video{.W = 1280, .H = 720};
  (void)media::CreateCustomASS(true, lines, style, video, true);
  (void)media::ConvertColor(text);
  return 0;
}
