// mireval-devcloud: the local reference cloud. Serves until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "devcloud.hpp"
#include "help.hpp"
#include "node_settings.hpp"
#include "openmp_limit.hpp"

int main(int argc, char** argv) {
  using namespace mireval;
  devcloud::restartWithOneOpenMpThread(argv);
  // Help is looked for before any parsing, so it is shown even beside arguments that would be
  // rejected.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(devcloud::helpText().c_str(), stdout);
      std::fputs(devcloud::nodeUsage(), stdout);
      return 0;
    }
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  auto nodes = devcloud::takeNodeArguments(args);
  if (!nodes) {
    std::fprintf(stderr, "%s\n", nodes.error().message().c_str());
    return 2;
  }
  // The program name goes back in front because parseArguments takes the shape of argc and argv.
  // The pointers lead into args, which must stay unchanged while they are used.
  std::vector<const char*> rest{argv[0]};
  for (const auto& arg : args) rest.push_back(arg.c_str());
  auto settings = devcloud::parseArguments(static_cast<int>(rest.size()), rest.data());
  if (!settings) {
    std::fprintf(stderr, "%s\n", settings.error().message().c_str());
    return 2;
  }
  // Block the stop signals before any thread starts, so that only sigwait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a connection the peer has closed then returns an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  // The host is copied because settings is moved away in the next statement.
  std::string host = settings->host;
  auto cloud = devcloud::DevCloud::start(std::move(*settings), std::move(*nodes));
  if (!cloud) {
    std::fprintf(stderr, "mireval-devcloud: %s\n", cloud.error().message().c_str());
    return 1;
  }
  std::printf("listening on http://%s:%u\n", host.c_str(), static_cast<unsigned>((*cloud)->port()));
  // Output to a pipe is buffered, so without the flush a waiting parent process would not see the
  // address.
  std::fflush(stdout);
  int received = 0;
  sigwait(&stopSignals, &received);
  log::info("收到信号 {}，正在停止", received);
  // Returning destroys cloud, and its destructor does the orderly shutdown.
  return 0;
}
