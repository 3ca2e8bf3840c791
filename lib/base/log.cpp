#include "base/log.hpp"

#include "base/os.hpp"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace mireval::log {
namespace {

std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}

Sink& currentSink() {
  static Sink s;
  return s;
}

std::string timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local = os::localTime(now);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
  return buf;
}

}  // namespace

void line(std::string_view message) {
  std::lock_guard lock{sinkMutex()};
  if (auto& sink = currentSink()) {
    sink(message);
    return;
  }
  std::string out = timestamp();
  out += ' ';
  out += message;
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stderr);
  // Windows' C runtime buffers stderr when it is a file or a pipe: a line must not wait for exit.
  std::fflush(stderr);
}

void setSink(Sink sink) {
  std::lock_guard lock{sinkMutex()};
  currentSink() = std::move(sink);
}

}  // namespace mireval::log
