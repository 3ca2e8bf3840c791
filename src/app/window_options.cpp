/*
 * Derives the window's initial size from the stored settings.
 */
#include "app/window_options.hpp"

#include <algorithm>

namespace mireval::app {

shell::WindowOptions windowOptions(const config::Config& settings) {
  shell::WindowOptions o;
  auto pick = [](int64_t stored, int fallback, int minimum) {
    int64_t v = stored < 1 ? fallback : stored;
    // Clamped as 64 bits before the cast, so a stored 100000 becomes 32768 instead of overflowing
    // on huge values.
    return static_cast<int>(std::clamp<int64_t>(v, minimum, 1 << 15));
  };
  o.width = pick(settings.Width, 1024, o.minWidth);
  o.height = pick(settings.Height, 768, o.minHeight);
  return o;
}

}  // namespace mireval::app
