/*
 * Sets how many cuts a tool run may hold from the picture's pixel count, then splits the cuts
 * evenly over runs.
 */
#include "narration/cut_runs.hpp"

#include <algorithm>

namespace mireval::narration {

size_t cutsPerRun(int width, int height) {
  const long long pixels = static_cast<long long>(width) * height;
  if (pixels <= 0) return 1;
  if (pixels <= 1280LL * 720) return 4;
  if (pixels <= 1920LL * 1088) return 2;
  return 1;
}

std::vector<size_t> runSizes(size_t count, size_t slots, size_t perRun) {
  slots = std::max<size_t>(slots, 1);
  perRun = std::max<size_t>(perRun, 1);
  // Rounds up: 9 cuts with 4 slots and 2 per run give 2 rounds, so 8 runs, sized 2 and then seven
  // 1s.
  const size_t rounds = (count + slots * perRun - 1) / (slots * perRun);
  const size_t runs = std::min(count, rounds * slots);
  std::vector<size_t> sizes;
  for (size_t i = 0; i < runs; ++i) sizes.push_back(count / runs + (i < count % runs ? 1 : 0));
  return sizes;
}

}  // namespace mireval::narration
