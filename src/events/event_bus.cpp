/*
 * Routes a named event to the matching backend handlers as executor tasks and, for backend
 * emissions, to the page sink too; one mutex guards the handler map and the sink pointer and is
 * released before anything is posted or delivered.
 */
#include "events/event_bus.hpp"

namespace mireval::events {

json::Json toPageArgs(const Args& args) {
  auto out = json::Json::array();
  for (const auto& a : args) {
    if (const auto* raw = std::get_if<RawJson>(&a)) {
      auto parsed = json::parse(raw->text);
      out.push_back(parsed ? *parsed : json::Json(raw->text));
    } else {
      out.push_back(std::get<json::Json>(a));
    }
  }
  return out;
}

void EventBus::on(std::string name, Handler handler) {
  std::lock_guard lock{mutex_};
  handlers_.emplace(std::move(name), std::make_shared<Handler>(std::move(handler)));
}

void EventBus::startHandlers(std::string_view name, const Args& args) {
  std::vector<std::shared_ptr<Handler>> matching;
  {
    // Copying the shared pointers out lets posting happen without the lock, and every task then
    // keeps its own handler and argument list alive.
    std::lock_guard lock{mutex_};
    auto [first, last] = handlers_.equal_range(name);
    for (auto it = first; it != last; ++it) matching.push_back(it->second);
  }
  for (auto& h : matching) {
    executor_.post([h, args] { (*h)(args); });
  }
}

void EventBus::emit(std::string_view name, Args args) {
  startHandlers(name, args);
  std::shared_ptr<PageSink> page;
  {
    // The copied pointer keeps the sink alive through the delivery even if setPage() replaces it
    // meanwhile.
    std::lock_guard lock{mutex_};
    page = page_;
  }
  if (page) page->emitToPage(name, toPageArgs(args));
}

void EventBus::emitFromPage(std::string_view name, Args args) {
  startHandlers(name, args);
}

void EventBus::setPage(std::shared_ptr<PageSink> page) {
  std::lock_guard lock{mutex_};
  page_ = std::move(page);
}

}  // namespace mireval::events
