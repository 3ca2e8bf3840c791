// Tesseract runs its networks on OpenMP teams of its own size, while the analysis already reads lines on
// one worker per core: the teams only oversubscribe the machine and spin while they wait (a third of the
// analysis time of a film). The OpenMP runtime reads its thread limit once, as it loads, before main, so
// the process starts itself again with the limit set, unless whoever started it chose one.
#pragma once

namespace mireval::cloud {

// Returns only when the limit is already set or the restart failed (the cloud then runs as before).
void restartWithOneOpenMpThread(char** argv);

}  // namespace mireval::cloud
