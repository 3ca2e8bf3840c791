// A first-in-first-out hand-off between threads with a fixed capacity: push blocks while it is full,
// pop blocks until an item arrives or the channel is closed and drained. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace mireval::narration {

template <class T>
class BoundedChannel {
 public:
  explicit BoundedChannel(std::size_t capacity) : capacity_{capacity} {}

  // False when the channel was closed (the item is dropped).
  bool push(T item) {
    std::unique_lock lock{mutex_};
    notFull_.wait(lock, [this] { return closed_ || items_.size() < capacity_; });
    if (closed_) return false;
    items_.push_back(std::move(item));
    notEmpty_.notify_one();
    return true;
  }

  // Nothing once the channel is closed and every item has been taken.
  std::optional<T> pop() {
    std::unique_lock lock{mutex_};
    notEmpty_.wait(lock, [this] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    notFull_.notify_one();
    return item;
  }

  // Wakes every waiter; waiting items are dropped when `discard` is set, else still handed out.
  void close(bool discard) {
    std::lock_guard lock{mutex_};
    closed_ = true;
    if (discard) items_.clear();
    notEmpty_.notify_all();
    notFull_.notify_all();
  }

  std::size_t size() const {
    std::lock_guard lock{mutex_};
    return items_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable notEmpty_;
  std::condition_variable notFull_;
  std::deque<T> items_;
  std::size_t capacity_;
  bool closed_{false};
};

}  // namespace mireval::narration
