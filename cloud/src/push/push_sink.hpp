// One open push-channel connection as the rest of the cloud sees it.
#pragma once

#include <string>

namespace mireval::cloud {

class PushSink {
 public:
  virtual ~PushSink() = default;
  // Queues one text frame; never blocks. Thread-safe. Frames to a closed connection are dropped.
  virtual void send(std::string text) = 0;
  // Starts a normal close; thread-safe and idempotent.
  virtual void close() = 0;
};

}  // namespace mireval::cloud
