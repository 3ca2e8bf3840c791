// Cancellation context: cancelled once, polled without blocking, and able to abort blocking work
// (transfers, child processes) through callbacks registered while that work runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "base/result.hpp"

namespace mireval {

class Context;
using ContextPtr = std::shared_ptr<Context>;

class Context : public std::enable_shared_from_this<Context> {
 public:
  // A fresh, uncancelled context. Contexts are shared: the canceller and the workers hold the same one.
  static ContextPtr create();
  // A context that is never cancelled, for work that has no owner who could stop it.
  static ContextPtr background();

  // Thread-safe and idempotent; runs every registered abort callback once, on the calling thread.
  void cancel();
  bool cancelled() const;
  // "context canceled" once cancelled, nothing before.
  std::optional<Error> err() const;

  // Sleeps up to `d`; returns true early (and at once) when the context is or becomes cancelled.
  bool sleepFor(std::chrono::milliseconds d) const;

  // Keeps an abort callback registered for its lifetime; move-only.
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&& o) noexcept : ctx_{std::move(o.ctx_)}, id_{o.id_} { o.id_ = 0; }
    Registration& operator=(Registration&& o) noexcept;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration() { reset(); }
    void reset();

   private:
    friend class Context;
    Registration(std::weak_ptr<Context> ctx, unsigned long id) : ctx_{std::move(ctx)}, id_{id} {}
    std::weak_ptr<Context> ctx_;
    unsigned long id_{0};
  };

  // Registers `abort` to run when the context is cancelled. When it already is, `abort` runs now, before
  // this returns. The callback must not block; it may run on any thread.
  [[nodiscard]] Registration onAbort(std::function<void()> abort);

 private:
  Context() = default;
  void remove(unsigned long id);

  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool cancelled_{false};
  bool cancellable_{true};
  unsigned long nextId_{1};
  std::map<unsigned long, std::function<void()>> callbacks_;
};

}  // namespace mireval
