// The page protocol shared by every transport (WebKit message handler, WebSocket /bridge):
//
//   page → backend  {"type":"call","id":7,"service":"Core","method":"Login","args":[...]}
//   backend → page  {"type":"result","id":7,"ok":true,"value":...}  or  {..."ok":false,"error":"text"}
//   backend → page  {"type":"event","name":"msgEvent","data":[...]}
//   page → backend  {"type":"emit","name":"clipTask","data":[...]}
//   page → backend  {"type":"window","op":"minimise",...}   (handed to the transport's window callback)
//
// Calls run on executor tasks, never on the transport's thread. Thread-safe.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/bindings.hpp"
#include "base/executor.hpp"
#include "events/event_bus.hpp"

namespace mireval::shell {

class Bridge {
 public:
  using Reply = std::function<void(std::string message)>;
  using WindowOp = std::function<void(const json::Json& message)>;

  Bridge(Bindings& bindings, events::EventBus& bus, Executor& executor, WindowOp windowOp = {})
      : bindings_{bindings}, bus_{bus}, executor_{executor}, windowOp_{std::move(windowOp)} {}

  // Handles one message from the page; a call's answer is passed to `reply` later, from an executor task.
  // Malformed messages (not JSON, nested too deeply, a field of the wrong type) are logged and dropped;
  // nothing the page sends makes it throw. A window operation reaches `windowOp` with "op" as text and
  // "args" as a list.
  void handle(std::string_view message, Reply reply);

  // The message that carries a backend event to the page.
  static std::string eventMessage(std::string_view name, const json::Json& args);

 private:
  void dispatch(const json::Json& message, Reply reply);

  Bindings& bindings_;
  events::EventBus& bus_;
  Executor& executor_;
  WindowOp windowOp_;
};

}  // namespace mireval::shell
