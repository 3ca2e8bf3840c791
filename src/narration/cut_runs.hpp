// How a composition's spoken cuts are shared out over tool runs. Starting ffmpeg costs about as much CPU
// as a short lossless cut, so several cuts share one run; a shared run keeps every cut's decoder and
// encoder open at once, so the picture size bounds how many.
#pragma once

#include <cstddef>
#include <vector>

namespace mireval::narration {

// Cuts one run may hold for a source of `width` x `height` pixels (1 = a run per cut).
size_t cutsPerRun(int width, int height);

// Sizes of the runs for `count` cuts made by `slots` workers side by side, in order: as few runs as
// `perRun` allows, rounded up to a multiple of `slots` so that no worker is left alone with a last run,
// sizes differing by at most one, no empty run.
std::vector<size_t> runSizes(size_t count, size_t slots, size_t perRun);

}  // namespace mireval::narration
