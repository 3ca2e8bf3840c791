// The burnt-in text of one band picture as ink: the bright pixels that sit next to a clearly darker one
// (a subtitle's outline, its box, or the scene behind it), which a wide bright patch of the scene does
// not give. Measures for telling pictures with text from those without, and two pictures of the same
// line from a change of line, before anything is read. Pure functions; safe on any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "media/frame_samples.hpp"

namespace mireval::cloud::analysis {

// One byte a pixel: 1 ink, 0 paper.
struct InkMask {
  int width{0};
  int height{0};
  std::vector<std::uint8_t> ink;
  int inkCount{0};

  bool at(int x, int y) const { return ink[static_cast<std::size_t>(y) * width + x] != 0; }
};

InkMask inkOf(const media::GreyFrame& band);

// Whether the mask holds enough ink, laid out like a line of text across the middle, to be worth reading.
bool looksLikeText(const InkMask& mask);

// How far two masks of the same size differ: 0 the same ink, 1 nothing in common.
double inkDifference(const InkMask& a, const InkMask& b);

// One line of black text on white paper, cropped to the ink's central cluster with a margin, for the
// reader.
struct PaperImage {
  int width{0};
  int height{0};
  std::vector<std::uint8_t> pixels;  // 0 ink, 255 paper
};
// The lines of the text, top to bottom (a two-line subtitle gives two); none without ink.
std::vector<PaperImage> linesOf(const InkMask& mask);

}  // namespace mireval::cloud::analysis
