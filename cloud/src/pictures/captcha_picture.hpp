// The slide-captcha pictures: a background with a square hole and the tile that fills it. The hole's
// place is random and is known only to the server; the page sees it drawn, not as numbers.
#pragma once

#include <string>

namespace mireval::cloud {

inline constexpr int kCaptchaWidth = 320;
inline constexpr int kCaptchaHeight = 160;
inline constexpr int kCaptchaTile = 50;

struct CaptchaPicture {
  std::string backgroundPng;
  std::string tilePng;
  int holeX{0};  // left edge of the hole, pixels from the left of the background
  int holeY{0};  // top edge of the hole (also where the tile is shown)
};

// A fresh picture drawn from the system's CSPRNG. Thread-safe.
CaptchaPicture drawCaptcha();

}  // namespace mireval::cloud
