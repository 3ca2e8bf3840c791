/*
 * Encodes an Image as a PNG held in a string. encodePng writes the signature and three chunks
 * through appendChunk; the pixel chunk is first laid out by rawScanlines and then compressed by
 * deflate.
 */
#include "pictures/png.hpp"

#include <zlib.h>

#include <stdexcept>

namespace mireval::cloud {
namespace {

// Most significant byte first, whatever the host's order: 320 becomes 00 00 01 40.
void putBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// The length counts only the data, while the CRC covers type and data; mixing the two up makes
// readers reject the chunk. The array of 5 is four letters and the closing NUL, which is not
// written.
void appendChunk(std::string& out, const char (&type)[5], const std::string& data) {
  putBigEndian(out, static_cast<uint32_t>(data.size()));
  std::string typed = std::string(type, 4) + data;
  out += typed;
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
  putBigEndian(out, static_cast<uint32_t>(crc));
}

// Every row with filter type 0 (none) in front, as the IDAT stream expects before compression.
std::string rawScanlines(const Image& image) {
  std::string raw;
  // One filter byte and four colour bytes per pixel: a 50 by 50 tile takes 50 * 201 = 10050 bytes.
  raw.reserve(static_cast<size_t>(image.height()) * (1 + 4 * static_cast<size_t>(image.width())));
  for (int y = 0; y < image.height(); ++y) {
    raw.push_back(0);
    for (int x = 0; x < image.width(); ++x) {
      Rgba p = image.at(x, y);
      raw.append({static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b), static_cast<char>(p.a)});
    }
  }
  return raw;
}

std::string deflate(const std::string& raw) {
  // compressBound gives the worst case, so the buffer cannot be too small. compress2 then sets
  // size to the bytes really written, and the resize drops the rest.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  int rc = compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                     static_cast<uLong>(raw.size()), Z_BEST_SPEED);
  if (rc != Z_OK) throw std::runtime_error("zlib compress failed");
  packed.resize(size);
  return packed;
}

}  // namespace

Image::Image(int width, int height, Rgba fill)
    : width_{width}, height_{height}, pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), fill) {}

Rgba Image::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Rgba{0, 0, 0, 0};
  // Rows lie one after another: (3, 2) in an image 320 wide is index 643.
  return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

void Image::set(int x, int y, Rgba colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = colour;
}

std::string encodePng(const Image& image) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  putBigEndian(header, static_cast<uint32_t>(image.width()));
  putBigEndian(header, static_cast<uint32_t>(image.height()));
  header.append({8, 6, 0, 0, 0});  // 8 bits per channel, RGBA, deflate, adaptive filtering, no interlace
  // IHDR must come first and IEND last.
  appendChunk(out, "IHDR", header);
  appendChunk(out, "IDAT", deflate(rawScanlines(image)));
  appendChunk(out, "IEND", "");
  return out;
}

}  // namespace mireval::cloud
