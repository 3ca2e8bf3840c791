/*
 * Adds test-only operations and event subscribers through which a page can provoke errors and
 * events and see whether handlers run in parallel. The handlers capture the bus by reference, so
 * it must outlive them.
 */
#include "shell/test_probes.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/environment.hpp"

namespace mireval::shell {
namespace {

// Counts clipTask handlers that are inside at the same moment.
struct Overlap {
  // The mutex guards both counters. The highest count is never lowered, so once two handlers have
  // met, later ones do not wait.
  std::mutex mutex;
  std::condition_variable changed;
  int inside{0};
  int most{0};
};

constexpr auto kOverlapWait = std::chrono::seconds(10);

}  // namespace

bool testProbesWanted() {
  return environment::get(kTestProbesVariable) == "1";
}

void installTestProbes(Bindings& bindings, events::EventBus& bus) {
  bindings.bind("Probe", "Fail", [](std::string text) -> Status { return fail(errors::make(std::move(text))); });
  bindings.bind("Probe", "Emit",
                [&bus](std::string name, json::Json value) { bus.emit(name, {events::Arg{std::move(value)}}); });
  bus.on("probeEcho", [&bus](const events::Args& args) { bus.emit("probeEchoed", args); });

  auto overlap = std::make_shared<Overlap>();
  // With two clipTask events the first handler sets most to 1 and waits; the second makes it 2 and
  // wakes the first, and both report 2. If handlers ran one after another, the first would wait
  // the full ten seconds and report 1. The wait gives up the mutex, without which the second could
  // not get in.
  bus.on("clipTask", [&bus, overlap](const events::Args&) {
    int most = 0;
    {
      std::unique_lock lock{overlap->mutex};
      overlap->most = std::max(overlap->most, ++overlap->inside);
      overlap->changed.notify_all();
      overlap->changed.wait_for(lock, kOverlapWait, [&] { return overlap->most >= 2; });
      most = overlap->most;
      --overlap->inside;
    }
    // Emitted after the lock is released, so subscribers do not run under it.
    bus.emit("probeClipTaskParallel", {events::Arg{json::Json(most)}});
  });
}

}  // namespace mireval::shell
