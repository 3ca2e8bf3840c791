// A shell for whole-program tests: runs the start-up and page-loaded hooks the way a window does, with an
// in-process page, then returns.
#pragma once

#include <memory>

#include "shell/shell.hpp"
#include "shell/recording_context.hpp"

namespace mireval::test {

class HookShell : public shell::Shell {
 public:
  explicit HookShell(std::shared_ptr<shell::RecordingContext> page) : page_{std::move(page)} {}
  Status run(shell::Environment& env) override {
    env.hooks.onStartup(page_);
    env.hooks.onReady();
    return {};
  }

 private:
  std::shared_ptr<shell::RecordingContext> page_;
};

}  // namespace mireval::test
