/*
 * Replaces the running process with a fresh start of the same binary; the variable it sets
 * survives and prevents a second restart.
 */
#include "analysis/openmp_limit.hpp"

#include <cstdlib>

#include <unistd.h>

namespace mireval::cloud {

void restartWithOneOpenMpThread(char** argv) {
  if (std::getenv("OMP_THREAD_LIMIT") != nullptr) return;
  if (::setenv("OMP_THREAD_LIMIT", "1", 1) != 0) return;
  ::execv("/proc/self/exe", argv);
}

}  // namespace mireval::cloud
