// The settings record and the process-wide current settings.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"

namespace mireval::config {

struct Config {
  int64_t Width{0};
  int64_t Height{0};
  std::string Theme;
  std::string ModelName;  // carried and written back
  bool GpuUp{false};
  std::string Cv;         // carried and written back
  bool OpenProxy{false};  // carried and written back
  int64_t Concurrency{0};

  bool operator==(const Config&) const = default;
};

void to_json(json::OrderedJson& j, const Config& c);
void from_json(const json::Json& j, Config& c);

// The YAML file's exact form: one "key: value" line per field in declaration order, "" for an empty text.
std::string encodeYaml(const Config& c);
// Decodes as much as it can; `out` keeps what was decoded before the first failure is returned, and
// later well-formed keys are still applied.
Status decodeYaml(const std::string& text, Config& out);

// The current settings: read at start, replaced whole by a successful save, never edited in place.
class Settings {
 public:
  explicit Settings(Config initial = {}) : current_{std::make_shared<const Config>(std::move(initial))} {}
  std::shared_ptr<const Config> get() const {
    std::lock_guard lock{mutex_};
    return current_;
  }
  void replace(Config c) {
    auto next = std::make_shared<const Config>(std::move(c));
    std::lock_guard lock{mutex_};
    current_ = std::move(next);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Config> current_;
};

}  // namespace mireval::config
