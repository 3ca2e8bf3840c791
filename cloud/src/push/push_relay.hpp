// Pushes between cloud instances that share one store: a message for a connection that another
// instance holds, or for an account whose connections are spread over instances, is written to the
// store and announced on its notification channel (PostgreSQL's LISTEN/NOTIFY); every instance
// delivers what concerns its own connections. On a store of one process it does nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "base/result.hpp"
#include "store/database.hpp"
#include "push/push_hub.hpp"

namespace mireval::cloud {

class PushRelay {
 public:
  // Subscribes to the store's channel when the store is shared. The store and the hub must outlive it.
  static Result<std::unique_ptr<PushRelay>> start(Database& db, PushHub& hub, int64_t instanceStaleMs);
  // Stops the delivery, as stop() does.
  ~PushRelay() = default;
  PushRelay(const PushRelay&) = delete;
  PushRelay& operator=(const PushRelay&) = delete;

  // Ends the delivery of other instances' messages: returns once the store's listener thread, which
  // reaches the hub and through it this instance's connections, has stopped. Idempotent; call it from
  // one thread. publish() goes on working.
  void stop() { subscription_.reset(); }

  // Hands the message to the other instances; returns how many of their live connections it is for.
  size_t publish(const OutboundPush& push);
  // Drops relayed messages older than `before` (each is read within moments of its announcement).
  void prune(int64_t before);

 private:
  PushRelay(Database& db, PushHub& hub, int64_t instanceStaleMs)
      : db_{db}, hub_{hub}, instanceStaleMs_{instanceStaleMs} {}
  void deliver(const std::string& payload);

  Database& db_;
  PushHub& hub_;
  int64_t instanceStaleMs_;
  std::unique_ptr<Subscription> subscription_;
};

}  // namespace mireval::cloud
