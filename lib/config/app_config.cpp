/*
 * Keeps the settings and clip presets as files under zv/, appends to the error log and empties
 * working folders. Both config saves go through writeConfig, which resolves the path, encodes the
 * record and writes it; an empty string means success along that route. The saves and the preset
 * read hold lock_, while GetConfig, LogErrToFile and ClearTemp take no lock.
 */
#include "config/app_config.hpp"

#include <filesystem>

#include "base/file_io.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/utf8_path.hpp"
#include "config/paths.hpp"

namespace fs = std::filesystem;

namespace mireval::config {
namespace {

constexpr const char* kEmptyPresets = R"({"configs":[]})";

// Kind 0 is neither temp nor output, so the folder is zv/ directly under the working directory; it
// is created even when the caller only reads.
Result<std::string> settingsPath(const char* file) {
  return GetOutputDir(0, "zv", file);
}

std::string writeConfig(const Config& c) {
  auto path = settingsPath("config.yaml");
  if (!path) return path.error().message();
  auto written = file_io::writeAll(*path, encodeYaml(c), 0644);
  return written ? std::string{} : written.error().message();
}

// The presets must be an object whose "configs" is a list of objects.
Status checkPresets(const std::string& text) {
  auto j = json::parse(text);
  if (!j) return fail(j.error());
  if (!j->is_object()) return fail(errors::format("cannot decode {} into the presets object", j->type_name()));
  auto it = j->find("configs");
  // A missing or null "configs" passes, as do null elements: {"configs":[null]} is accepted,
  // {"configs":[1]} is not.
  if (it == j->end() || it->is_null()) return {};
  if (!it->is_array())
    return fail(errors::format("cannot decode {} into field \"configs\" of type list", it->type_name()));
  for (const auto& item : *it) {
    if (!item.is_object() && !item.is_null()) {
      return fail(errors::format("cannot decode {} into an element of \"configs\"", item.type_name()));
    }
  }
  return {};
}

// ClearTemp deletes recursively, so the name must denote one direct child: "temp" passes, while
// "..", "a/b" and "C:" would lead elsewhere and are refused.
bool isPlainFolderName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
         name.find(':') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

Config AppConfig::GetConfig() {
  Config c;
  auto path = settingsPath("config.yaml");
  if (!path) return c;
  auto text = file_io::readAll(*path);
  if (!text) return c;
  if (auto decoded = decodeYaml(*text, c); !decoded) {
    log::println("Failed to unmarshal YAML:", decoded.error().message());
  }
  return c;
}

std::string AppConfig::SaveConfig(const Config& c) {
  std::lock_guard lock{lock_};
  auto failure = writeConfig(c);
  // The shared settings change only after the file is written, so a failed save leaves readers
  // with the previous record.
  if (failure.empty()) settings_.replace(c);
  return failure;
}

std::string AppConfig::SaveTheme(const std::string& theme) {
  std::lock_guard lock{lock_};
  // GetConfig must stay lock-free, since lock_ is already held here and std::mutex is not
  // recursive. Holding it across read and write keeps another save from slipping in between.
  Config c = GetConfig();
  c.Theme = theme;
  return writeConfig(c);
}

std::string AppConfig::GetClipConfigs() {
  std::lock_guard lock{lock_};
  auto path = settingsPath("clip_configs.json");
  if (!path) return kEmptyPresets;
  auto text = file_io::readAll(*path);
  return text ? *text : std::string{kEmptyPresets};
}

std::string AppConfig::SaveClipConfigs(const std::string& text) {
  std::lock_guard lock{lock_};
  if (auto ok = checkPresets(text); !ok) return "配置格式错误: " + ok.error().message();
  auto path = settingsPath("clip_configs.json");
  if (!path) return path.error().message();
  auto written = file_io::writeAll(*path, text, 0644);
  return written ? std::string{} : written.error().message();
}

void AppConfig::LogErrToFile(const std::string& text) {
  auto written = file_io::append("error.log", text, 0644);
  if (!written) {
    const auto& msg = written.error().message();
    log::println(msg.starts_with("open") ? "Failed to open log file:" : "Failed to write to log file:", msg);
  }
}

Status AppConfig::ClearTemp(const std::string& folder) {
  if (!isPlainFolderName(folder)) {
    return fail(errors::format("无效的文件夹名称: \"{}\"，只能清理工作目录下的单个文件夹", folder));
  }
  std::error_code ec;
  fs::path dir = fs::current_path(ec) / utf8_path::pathOf(folder);
  // This check must precede remove_all, because without a working directory dir has lost its base.
  // A folder that does not exist is no error for remove_all.
  if (ec) return fail(errors::format("getwd: {}", ec.message()));
  fs::remove_all(dir, ec);
  if (ec) return fail(errors::format("remove {}: {}", utf8_path::textOf(dir), ec.message()));
  fs::create_directories(dir, ec);
  if (ec) return fail(errors::format("mkdir {}: {}", utf8_path::textOf(dir), ec.message()));
  return {};
}

}  // namespace mireval::config
