// Bound operations and backend subscribers that let end-to-end tests observe the bridge from the page.
// Installed only when MIREVAL_TEST_PROBES=1 (an explicit test switch); never part of a normal run.
//
//   Probe.Fail(text)          fails with that text
//   Probe.Emit(name, value)   emits a backend event with one argument
//   "probeEcho" (page emit)   a backend subscriber answers with "probeEchoed" carrying the same arguments
//   "clipTask"  (any emit)    a backend subscriber waits (bounded) until two clipTask handlers run at once
//                             and then emits "probeClipTaskParallel" with the largest number seen at once
#pragma once

#include "base/bindings.hpp"
#include "events/event_bus.hpp"

namespace mireval::shell {

inline constexpr const char* kTestProbesVariable = "MIREVAL_TEST_PROBES";

bool testProbesWanted();
// Call before the shell runs (bindings are not thread-safe against calls).
void installTestProbes(Bindings& bindings, events::EventBus& bus);

}  // namespace mireval::shell
