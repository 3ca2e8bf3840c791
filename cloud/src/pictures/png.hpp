// A small RGBA image and its PNG encoding (8-bit RGBA, no interlace, zlib from the system), for the
// pictures the cloud draws itself: slide captchas and article covers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mireval::cloud {

struct Rgba {
  uint8_t r{0}, g{0}, b{0}, a{255};
};

class Image {
 public:
  Image(int width, int height, Rgba fill = {});
  int width() const { return width_; }
  int height() const { return height_; }
  // Out-of-range coordinates read as transparent black and are ignored on write.
  Rgba at(int x, int y) const;
  void set(int x, int y, Rgba colour);

 private:
  int width_;
  int height_;
  std::vector<Rgba> pixels_;
};

// The PNG file's bytes. Throws std::runtime_error only when zlib itself fails.
std::string encodePng(const Image& image);

}  // namespace mireval::cloud
