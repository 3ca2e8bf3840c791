/*
 * Implements cancellation as a flag, a condition variable and a map of abort callbacks under one
 * mutex. Cancelling sets the flag, wakes sleepers and runs the callbacks; a Registration removes
 * its callback when it goes away.
 */
#include "base/context.hpp"

#include <vector>

namespace mireval {

ContextPtr Context::create() {
  return ContextPtr{new Context()};
}

ContextPtr Context::background() {
  static ContextPtr never = [] {
    ContextPtr c{new Context()};
    c->cancellable_ = false;
    return c;
  }();
  return never;
}

void Context::cancel() {
  std::vector<std::function<void()>> toRun;
  {
    std::lock_guard lock{mutex_};
    if (cancelled_ || !cancellable_) return;
    cancelled_ = true;
    // Callbacks are moved out under the lock but run after it is released, so one may call back
    // into this context without deadlocking.
    for (auto& [id, cb] : callbacks_) toRun.push_back(std::move(cb));
    callbacks_.clear();
  }
  cv_.notify_all();
  for (auto& cb : toRun) cb();
}

bool Context::cancelled() const {
  std::lock_guard lock{mutex_};
  return cancelled_;
}

std::optional<Error> Context::err() const {
  if (cancelled()) return errors::canceled();
  return std::nullopt;
}

bool Context::sleepFor(std::chrono::milliseconds d) const {
  std::unique_lock lock{mutex_};
  return cv_.wait_for(lock, d, [this] { return cancelled_; });
}

Context::Registration Context::onAbort(std::function<void()> abort) {
  {
    std::lock_guard lock{mutex_};
    if (!cancelled_) {
      auto id = nextId_++;
      callbacks_.emplace(id, std::move(abort));
      return Registration{weak_from_this(), id};
    }
  }
  // Reached only when already cancelled, with the mutex released for the same reason; the empty
  // Registration has nothing to remove.
  abort();
  return {};
}

void Context::remove(unsigned long id) {
  std::lock_guard lock{mutex_};
  callbacks_.erase(id);
}

Context::Registration& Context::Registration::operator=(Registration&& o) noexcept {
  if (this != &o) {
    reset();
    ctx_ = std::move(o.ctx_);
    id_ = o.id_;
    o.id_ = 0;
  }
  return *this;
}

void Context::Registration::reset() {
  // Ids start at 1, so 0 marks an empty registration. The weak pointer lets a registration outlive
  // its context.
  if (id_ == 0) return;
  if (auto ctx = ctx_.lock()) ctx->remove(id_);
  id_ = 0;
  ctx_.reset();
}

}  // namespace mireval
