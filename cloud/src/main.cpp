// mireval-cloud: the cloud. Serves until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "cloud.hpp"
#include "options/help.hpp"
#include "nodes/node_settings.hpp"
#include "analysis/openmp_limit.hpp"

// Ends with 0 after help or a stop signal, 1 when the cloud cannot start, and 2 when the arguments
// are refused.
int main(int argc, char** argv) {
  using namespace mireval;
  cloud::restartWithOneOpenMpThread(argv);
  // Help is looked for before anything is parsed, so it is answered even beside a flag that would
  // be refused.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(cloud::helpText().c_str(), stdout);
      std::fputs(cloud::nodeUsage(), stdout);
      return 0;
    }
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  auto nodes = cloud::takeNodeArguments(args);
  if (!nodes) {
    std::fprintf(stderr, "%s\n", nodes.error().message().c_str());
    return 2;
  }
  // Points into the strings of `args`, which must therefore stay unchanged until parseArguments
  // returns.
  std::vector<const char*> rest{argv[0]};
  for (const auto& arg : args) rest.push_back(arg.c_str());
  auto settings = cloud::parseArguments(static_cast<int>(rest.size()), rest.data());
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
  // By default, writing to a socket whose peer has gone ends the process; ignored, the write fails
  // with EPIPE instead.
  std::signal(SIGPIPE, SIG_IGN);

  // Copied now because `settings` is moved away on the next line.
  std::string host = settings->host;
  auto cloud = cloud::Cloud::start(std::move(*settings), std::move(*nodes));
  if (!cloud) {
    std::fprintf(stderr, "mireval-cloud: %s\n", cloud.error().message().c_str());
    return 1;
  }
  std::printf("listening on http://%s:%u\n", host.c_str(), static_cast<unsigned>((*cloud)->port()));
  // Into a pipe or file, stdout is buffered, and the line would otherwise stay unseen while the
  // process waits below.
  std::fflush(stdout);
  int received = 0;
  sigwait(&stopSignals, &received);
  log::info("收到信号 {}，正在停止", received);
  return 0;
}
