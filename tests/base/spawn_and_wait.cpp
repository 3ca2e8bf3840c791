// A stand-in for Mireval in the orphan tests: starts `sh -c 'echo $$ > PIDFILE; exec sleep 60'` the way
// the product does and then waits to be killed. Modes: "run" blocks in process::run on the main thread;
// "child" starts a process::Child on a thread that ends at once, which keeps the child.
#include <string>
#include <thread>

#include "base/process.hpp"

int main(int argc, char** argv) {
  using namespace mireval;
  if (argc != 3) return 2;
  const std::string mode = argv[1];
  const process::Options options{.argv = {"sh", "-c", "echo $$ > \"$0\"; exec sleep 60", argv[2]}};
  if (mode == "run") return process::run(options) ? 0 : 1;
  static std::optional<process::Child> kept;
  std::thread{[&] {
    if (auto child = process::Child::start(options)) kept.emplace(std::move(*child));
  }}.join();
  std::this_thread::sleep_for(std::chrono::seconds(60));
  return 0;
}
