#include <windows.h>

#include <cstdlib>
#include <string>

#include "base/environment.hpp"
#include "base/os.hpp"
#include "base/wide_text.hpp"

namespace mireval::os {

std::string homeDir() { return environment::get("USERPROFILE"); }

// The wide variant: the narrow one would store the text in the ANSI code page, and children started
// with CreateProcessW read the wide block.
void setEnvironment(const char* name, const std::string& value) {
  _wputenv_s(wide_text::widen(name).c_str(), wide_text::widen(value).c_str());
}

const char* executableSuffix() { return ".exe"; }

std::tm localTime(std::time_t when) {
  std::tm local{};
  localtime_s(&local, &when);
  return local;
}

std::string signalName(int signal) { return std::to_string(signal); }

bool listenersReuseAddress() { return false; }

}  // namespace mireval::os
