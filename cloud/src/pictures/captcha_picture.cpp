/*
 * Draws one slide-captcha puzzle in memory and returns it as two PNGs plus the hole's position.
 * drawCaptcha seeds a generator of its own, paints a landscape, then copies a square out into the
 * tile while darkening the same square in the background. Nothing is shared between calls.
 */
#include "pictures/captcha_picture.hpp"

#include <cstring>
#include <random>

#include "base/crypto.hpp"
#include "pictures/png.hpp"

namespace mireval::cloud {
namespace {

using Random = std::mt19937;

// memcpy builds the seed because the string's bytes carry no alignment promise for a uint32_t.
Random seededRandom() {
  std::string bytes = crypto::randomBytes(sizeof(uint32_t));
  uint32_t seed = 0;
  std::memcpy(&seed, bytes.data(), sizeof seed);
  return Random{seed};
}

// Both ends are included, so a disc centre may be kCaptchaWidth itself, one past the last column.
int uniform(Random& random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random);
}

// Linear mix, fraction cut off: blend(100, 200, 0.5) is 150. With t from 0 to 1 the result stays
// between the two inputs, so the cast to a byte cannot wrap.
uint8_t blend(int from, int to, double t) {
  return static_cast<uint8_t>(from + (to - from) * t);
}

// A diagonal two-colour gradient with soft discs on it, so the hole is visible but not trivial to find.
Image landscape(Random& random) {
  Rgba top{static_cast<uint8_t>(uniform(random, 40, 120)), static_cast<uint8_t>(uniform(random, 80, 160)),
           static_cast<uint8_t>(uniform(random, 140, 230))};
  Rgba bottom{static_cast<uint8_t>(uniform(random, 150, 240)), static_cast<uint8_t>(uniform(random, 100, 200)),
              static_cast<uint8_t>(uniform(random, 40, 120))};
  Image image(kCaptchaWidth, kCaptchaHeight);
  for (int y = 0; y < kCaptchaHeight; ++y) {
    for (int x = 0; x < kCaptchaWidth; ++x) {
      double t = (static_cast<double>(x) / kCaptchaWidth + static_cast<double>(y) / kCaptchaHeight) / 2;
      image.set(x, y, {blend(top.r, bottom.r, t), blend(top.g, bottom.g, t), blend(top.b, bottom.b, t)});
    }
  }
  for (int disc = 0; disc < 14; ++disc) {
    int cx = uniform(random, 0, kCaptchaWidth), cy = uniform(random, 0, kCaptchaHeight), r = uniform(random, 8, 34);
    Rgba tint{static_cast<uint8_t>(uniform(random, 0, 255)), static_cast<uint8_t>(uniform(random, 0, 255)),
              static_cast<uint8_t>(uniform(random, 0, 255))};
    for (int y = cy - r; y <= cy + r; ++y) {
      for (int x = cx - r; x <= cx + r; ++x) {
        // Skips the corners of the bounding square. Discs may hang over the border: Image::set
        // drops those pixels.
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) continue;
        Rgba p = image.at(x, y);
        image.set(x, y, {blend(p.r, tint.r, 0.45), blend(p.g, tint.g, 0.45), blend(p.b, tint.b, 0.45)});
      }
    }
  }
  return image;
}

// A frame two pixels wide: 0, 1, 48 and 49 on either axis for a tile of 50.
bool onEdge(int x, int y) {
  return x < 2 || y < 2 || x >= kCaptchaTile - 2 || y >= kCaptchaTile - 2;
}

}  // namespace

CaptchaPicture drawCaptcha() {
  Random random = seededRandom();
  Image background = landscape(random);
  CaptchaPicture picture;
  // The hole keeps clear of the tile's starting place at the left edge.
  picture.holeX = uniform(random, kCaptchaTile + 20, kCaptchaWidth - kCaptchaTile - 5);
  // From 5 to 105, so the 50-pixel hole ends at least 5 pixels above the bottom.
  picture.holeY = uniform(random, 5, kCaptchaHeight - kCaptchaTile - 5);
  Image tile(kCaptchaTile, kCaptchaTile);
  for (int y = 0; y < kCaptchaTile; ++y) {
    for (int x = 0; x < kCaptchaTile; ++x) {
      // Read before the background is overwritten below, so the tile keeps the original colours.
      Rgba p = background.at(picture.holeX + x, picture.holeY + y);
      tile.set(x, y, onEdge(x, y) ? Rgba{255, 255, 255, 230} : p);
      Rgba shaded = onEdge(x, y) ? Rgba{255, 255, 255, 160}
                                 : Rgba{static_cast<uint8_t>(p.r / 3), static_cast<uint8_t>(p.g / 3),
                                        static_cast<uint8_t>(p.b / 3)};
      background.set(picture.holeX + x, picture.holeY + y, shaded);
    }
  }
  // Encoded only now, once the hole is in the picture.
  picture.backgroundPng = encodePng(background);
  picture.tilePng = encodePng(tile);
  return picture;
}

}  // namespace mireval::cloud
