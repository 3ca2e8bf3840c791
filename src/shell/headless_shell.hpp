// The page-less shell: calls the start-up and page-loaded hooks at once, logs what would reach the page,
// and runs until SIGINT or SIGTERM arrives. The caller must block those two signals in every thread
// before starting any (blockStopSignals at the top of main).
#pragma once

#include "shell/shell.hpp"

namespace mireval::shell {

void blockStopSignals();

class HeadlessShell : public Shell {
 public:
  Status run(Environment& env) override;
};

}  // namespace mireval::shell
