#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/environment.hpp"
#include "base/os.hpp"
#include "base/wide_text.hpp"

namespace mireval::os {

std::string homeDir() {
  return environment::get("USERPROFILE");
}

// The wide variant: the narrow one would store the text in the ANSI code page, and children started
// with CreateProcessW read the wide block.
void setEnvironment(const char* name, const std::string& value) {
  _wputenv_s(wide_text::widen(name).c_str(), wide_text::widen(value).c_str());
}

const char* executableSuffix() {
  return ".exe";
}

std::tm localTime(std::time_t when) {
  std::tm local{};
  localtime_s(&local, &when);
  return local;
}

std::string signalName(int signal) {
  return std::to_string(signal);
}

bool listenersReuseAddress() {
  return false;
}

namespace {

// A handle given by whoever started us (a pipe, a file) is kept; only a missing one goes to the console.
bool hasStandardHandle(DWORD which) {
  HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE;
}

}  // namespace

void useParentConsole() {
  const bool out = hasStandardHandle(STD_OUTPUT_HANDLE), err = hasStandardHandle(STD_ERROR_HANDLE);
  if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!out) std::freopen("CONOUT$", "w", stdout);
  if (!err) std::freopen("CONOUT$", "w", stderr);
}

}  // namespace mireval::os
