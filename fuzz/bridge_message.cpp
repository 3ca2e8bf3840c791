// Frames a page (or anything that reached the bridge) sends, one per line, through the bridge as a
// browser session hands them over: every call's answer must be one JSON object, whatever the frame held,
// and nothing may throw. The bindings cover every kind of parameter the bound services take.
#include <cstdio>
#include <cstdlib>

#include "base/bindings.hpp"
#include "base/executor.hpp"
#include "base/log.hpp"
#include "shell/shell_context.hpp"
#include "events/event_bus.hpp"
#include "fuzz_input.hpp"
#include "shell/bridge.hpp"

using namespace mireval;

namespace {

struct Fixture {
  Executor executor{1};
  events::EventBus bus{executor};
  Bindings bindings;
  shell::Bridge bridge{bindings, bus, executor, [](const json::Json& m) {
                         if (!m.contains("op") || !m["op"].is_string() || !m["args"].is_array()) std::abort();
                       }};

  Fixture() {
    log::setSink([](std::string_view) {});  // every dropped frame logs a line; the run needs none of them
    bindings.bind("Core", "Text", [](std::string a, std::string b) { return a + b; });
    bindings.bind("Core", "Numbers", [](int64_t id, double seconds, bool on) -> Result<double> {
      if (!on) return fail(errors::make("关闭"));
      return static_cast<double>(id) + seconds;
    });
    bindings.bind("Core", "Dialog", [](OpenDialogOptions o) { return o.Title + std::to_string(o.Filters.size()); });
    bindings.bind("Core", "Any", [](json::Json value) { return value; });
    bindings.bind("Core", "Bytes", [] { return Bytes{std::string{"\xff\x00\xfe", 3}}; });
    bindings.bind("Core", "Void", [](std::vector<std::string>) {});
    bus.on("clipTask", [](const events::Args&) {});
  }
};

void checkAnswer(const std::string& answer) {
  auto parsed = json::parse(answer);
  if (parsed && parsed->is_object() && parsed->contains("ok")) return;
  std::fprintf(stderr, "an answer that is not a result message: %s\n", answer.substr(0, 500).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  std::string_view rest = fuzz::asText(data, size);
  while (!rest.empty()) {
    auto frame = fuzz::takeField(rest);
    fixture.bridge.handle(frame, checkAnswer);
  }
  // Calls run on the executor's thread, as in the program; waiting for them after every input would make
  // each input cost two thread hand-overs, so the queue is drained now and then instead. A failure in an
  // answer may then be reported against a later input: the findings' log names the frame.
  static unsigned inputs = 0;
  if (++inputs % 256 == 0) fixture.executor.waitIdle();
  return 0;
}
