/*
 * Takes extensions out of paths as plain text, without touching the disk, and reads the system
 * clock.
 */
#include "materials/naming.hpp"

#include <chrono>

namespace mireval::materials {

std::string extensionOf(std::string_view path) {
  auto dot = path.find_last_of('.');
  auto separator = path.find_last_of("/\\");
  if (dot == std::string_view::npos) return {};
  // In "a.b/clip" the dot at 1 lies before the separator at 3, so it belongs to a folder.
  if (separator != std::string_view::npos && separator > dot) return {};
  return std::string{path.substr(dot)};
}

int64_t unixSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

int64_t unixNanos() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace mireval::materials
