// The bound settings service: the settings file zv/config.yaml, the clip presets zv/clip_configs.json,
// the error log and the temp/output clearing. Every operation may be called from any thread; the save
// operations and the preset read are serialised by the settings lock, GetConfig takes no lock.
#pragma once

#include <mutex>
#include <string>

#include "base/result.hpp"
#include "config/config.hpp"

namespace mireval::config {

inline constexpr const char* kVersion = "2.2.2";
inline constexpr const char* kAppName = "Mireval";

class AppConfig {
 public:
  // `settings` is the process-wide current settings that SaveConfig replaces.
  explicit AppConfig(Settings& settings) : settings_{settings} {}

  // The file's record; the zero record when it cannot be read, and as far as decoded (with a log line)
  // when it is broken. Creates zv/.
  Config GetConfig();
  // "" on success, else the failure's text.
  std::string SaveConfig(const Config& c);
  std::string SaveTheme(const std::string& theme);
  // The presets file's text as stored; {"configs":[]} when it cannot be read.
  std::string GetClipConfigs();
  std::string SaveClipConfigs(const std::string& text);
  // Appends the text as is; failures are only logged.
  void LogErrToFile(const std::string& text);
  // Empties one folder directly under the working directory ("temp", "output").
  Status ClearTemp(const std::string& folder);
  std::string GetVersion() const { return kVersion; }
  std::string GetAppName() const { return kAppName; }

 private:
  Settings& settings_;
  std::mutex lock_;
};

}  // namespace mireval::config
