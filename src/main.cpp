// Entry point: picks the shell from the flags and hands over to the application.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/application.hpp"
#include "base/log.hpp"
#include "config/app_config.hpp"
#include "shell/headless_shell.hpp"

namespace {

using namespace mireval;

// The native window shell arrives with the desktop build; until then the default mode fails the way a
// window that cannot be created does.
class UnavailableWindowShell : public shell::Shell {
 public:
  Status run(shell::Environment&) override {
    return fail(errors::make("the desktop window is not available in this build; run with --headless"));
  }
};

void usage() {
  std::puts("usage: mireval [--headless | --version]\n"
            "  (no flag)   open the desktop window\n"
            "  --headless  run the services without a page until SIGINT or SIGTERM\n"
            "  --version   print the version");
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "--version") {
    std::puts(config::kVersion);
    return 0;
  }
  if (mode == "--help" || mode == "-h") {
    usage();
    return 0;
  }
  if (!mode.empty() && mode != "--headless") {
    std::fprintf(stderr, "mireval: unknown option %s\n", argv[1]);
    usage();
    return 2;
  }

  // Before any thread exists, so that only the headless shell's sigwait receives them.
  if (mode == "--headless") shell::blockStopSignals();

  app::Application application;
  shell::HeadlessShell headless;
  UnavailableWindowShell window;
  shell::Shell& chosen = mode == "--headless" ? static_cast<shell::Shell&>(headless) : window;
  auto result = application.run(chosen);
  if (!result) {
    log::println("mireval:", result.error().message());
    return 1;
  }
  return 0;
}
