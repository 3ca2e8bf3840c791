// Entry point: picks the shell from the flags and hands over to the application.
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "app/application.hpp"
#include "app/companion_cloud.hpp"
#include "base/log.hpp"
#include "base/os.hpp"
#include "base/utf8_path.hpp"
#include "config/app_config.hpp"
#include "config/token.hpp"
#include "shell/browser/browser_shell.hpp"
#include "shell/headless_shell.hpp"
#include "base/environment.hpp"
#include "shell/page_directory.hpp"
#include "shell/page_files.hpp"
#include "shell/test_probes.hpp"
#ifdef MIREVAL_DESKTOP_WINDOW
#include "shell/gtk/gtk_shell.hpp"
#elif defined(MIREVAL_APP_WINDOW)
#include "shell/app_window/app_window_shell.hpp"
#endif

namespace {

using namespace mireval;

enum class Mode { Desktop, Browser, Headless, Version, Help };

struct Flags {
  Mode mode{Mode::Desktop};
  uint16_t port{shell::kDefaultBrowserPort};
};

void usage() {
  std::puts(
      "usage: mireval [--browser[=PORT] | --headless | --version]\n"
      "  (no flag)        open the desktop window\n"
      "  --browser[=PORT] serve the page and its bridge on http://127.0.0.1:PORT/ (default 31322; 0 picks a\n"
      "                   free port) for a browser tab; the URL is printed on start\n"
      "  --headless       run the services without a page until SIGINT or SIGTERM\n"
      "  --version        print the version");
}

std::optional<uint16_t> parsePort(std::string_view text) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

std::optional<Flags> parseFlags(int argc, char** argv) {
  if (argc > 2) return std::nullopt;
  std::string_view arg = argc > 1 ? argv[1] : "";
  Flags flags;
  if (arg.empty()) return flags;
  if (arg == "--version")
    flags.mode = Mode::Version;
  else if (arg == "--help" || arg == "-h")
    flags.mode = Mode::Help;
  else if (arg == "--headless")
    flags.mode = Mode::Headless;
  else if (arg == "--browser")
    flags.mode = Mode::Browser;
  else if (arg.starts_with("--browser=")) {
    auto port = parsePort(arg.substr(std::string_view{"--browser="}.size()));
    if (!port) return std::nullopt;
    flags.mode = Mode::Browser;
    flags.port = *port;
  } else {
    return std::nullopt;
  }
  return flags;
}

// The embedded page, unless a development folder is named (a broken folder is said and not served).
std::span<const shell::PageFile> browserPage() {
  auto folder = environment::get(shell::kPageDirectoryVariable);
  if (folder.empty()) return shell::embeddedPage();
  auto page = shell::loadPageDirectory(folder);
  if (!page) {
    std::fprintf(stderr, "mireval: %s\n", page.error().message().c_str());
    return {};
  }
  std::fprintf(stderr, "mireval: serving the page from %s\n", folder.c_str());
  return *page;
}

std::unique_ptr<shell::Shell> makeShell(const Flags& flags) {
  switch (flags.mode) {
    case Mode::Headless:
      return std::make_unique<shell::HeadlessShell>();
    case Mode::Browser:
      return std::make_unique<shell::BrowserShell>(shell::BrowserOptions{.port = flags.port, .page = browserPage()});
    default:
#ifdef MIREVAL_DESKTOP_WINDOW
      return std::make_unique<shell::GtkShell>(shell::embeddedPage());
#elif defined(MIREVAL_APP_WINDOW)
      // The browser's profile (cookies, cache, window place) is the user's, beside the login token.
      return std::make_unique<shell::AppWindowShell>(shell::AppWindowOptions{
          .page = shell::embeddedPage(),
          .browser = {},
          .profileDir = utf8_path::textOf(utf8_path::pathOf(config::GetUserCacheDir()) / "app-window")});
#else
      return nullptr;
#endif
  }
}

}  // namespace

int main(int argc, char** argv) {
  os::useParentConsole();
  auto flags = parseFlags(argc, argv);
  if (!flags) {
    std::fprintf(stderr, "mireval: unknown option %s\n", argc > 1 ? argv[1] : "");
    usage();
    return 2;
  }
  if (flags->mode == Mode::Version) {
    std::puts(config::kVersion);
    return 0;
  }
  if (flags->mode == Mode::Help) {
    usage();
    return 0;
  }

  // Before any thread exists, so that only the headless shell's sigwait receives them.
  if (flags->mode == Mode::Headless) shell::blockStopSignals();

  // Before the application reads its cloud addresses. Without a cloud the page still opens and says
  // why nothing can be done, so a failure here is logged, not fatal.
  auto localCloud = app::CompanionCloud::startUnlessConfigured();
  if (!localCloud) log::println("mireval:", localCloud.error().message());

  // The shell outlives the application: bridge calls still running on its executor refer to it.
  auto chosen = makeShell(*flags);
  app::Application application;
  if (flags->mode == Mode::Browser && shell::testProbesWanted()) {
    shell::installTestProbes(application.bindings(), application.bus());
  }
  Status result;
  if (chosen) {
    result = application.run(*chosen);
  } else {
    result = fail(errors::make("the desktop window is not available in this build; run with --browser"));
    application.appConfig().LogErrToFile(result.error().message());
  }
  if (!result) {
    log::println("mireval:", result.error().message());
    return 1;
  }
  return 0;
}
