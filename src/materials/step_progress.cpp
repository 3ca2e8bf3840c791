/*
 * Filters percentages under one lock, so the emitted figures rise strictly even when threads race.
 */
#include "materials/step_progress.hpp"

#include <algorithm>
#include <cmath>

namespace mireval::materials {

void StepProgress::update(double done, double total) {
  if (total <= 0) return;
  // Rounding down keeps 100 for a finished step: 995 of 1000 gives 99.
  update(static_cast<int>(std::floor(std::clamp(done / total, 0.0, 1.0) * 100)));
}

void StepProgress::update(int percent) {
  if (!emit_) return;
  std::lock_guard lock{mutex_};
  const auto now = std::chrono::steady_clock::now();
  if (percent <= shown_) return;
  if (percent < 100 && shown_ >= 0 && now - shownAt_ < interval_) return;
  shown_ = percent;
  shownAt_ = now;
  emit_(percent);
}

}  // namespace mireval::materials
