// The event bus between backend and page. emit() first starts every backend subscriber of the name, each
// on its own executor task with the arguments unchanged, then hands the event to the page through its
// page sink (once the start-up hook has set it). Both directions use it: backend code emits, and the
// shells feed page-side emissions in through emitFromPage().
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/executor.hpp"
#include "base/json.hpp"
#include "events/page_sink.hpp"
#include "contract/events.hpp"

namespace mireval::events {

// A message's data passed on undecoded, the way the push channel relays it; handlers decode it into
// their own records. A plain JSON value (a text, a number, an object the page sent) is not RawJson.
struct RawJson {
  std::string text;
};
using Arg = std::variant<json::Json, RawJson>;
using Args = std::vector<Arg>;

// The page's view of an argument list: raw JSON text is parsed (kept as text when it is not JSON).
json::Json toPageArgs(const Args& args);

class EventBus {
 public:
  using Handler = std::function<void(const Args& args)>;

  explicit EventBus(Executor& executor) : executor_{executor} {}

  // Thread-safe; the subscription lasts as long as the bus.
  void on(std::string name, Handler handler);
  void on(contract::Event event, Handler handler) { on(std::string{contract::eventName(event)}, std::move(handler)); }
  // Thread-safe, callable from any thread; returns without waiting for any handler.
  // The name form serves the relay, which forwards push types it does not read.
  void emit(std::string_view name, Args args);
  void emit(contract::Event event, Args args) { emit(contract::eventName(event), std::move(args)); }
  // An event that the page emitted: backend subscribers only (the page delivers to its own listeners).
  void emitFromPage(std::string_view name, Args args);

  // The start-up hook's setter (the running shell); until then page deliveries are dropped.
  void setPage(std::shared_ptr<PageSink> page);

 private:
  void startHandlers(std::string_view name, const Args& args);

  Executor& executor_;
  std::mutex mutex_;
  std::multimap<std::string, std::shared_ptr<Handler>, std::less<>> handlers_;
  std::shared_ptr<PageSink> page_;
};

}  // namespace mireval::events
