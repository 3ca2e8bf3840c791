/*
 * Copies getenv's result into a string, turning null into empty.
 */
#include "base/environment.hpp"

#include <cstdlib>

namespace mireval::environment {

std::string get(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace mireval::environment
