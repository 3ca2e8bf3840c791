/*
 * Answers the questions of base/os from the C library or with fixed values, keeping no state
 * beyond the process environment it changes.
 */
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/environment.hpp"
#include "base/os.hpp"

namespace mireval::os {

std::string homeDir() {
  return environment::get("HOME");
}

void setEnvironment(const char* name, const std::string& value) {
  ::setenv(name, value.c_str(), 1);
}

const char* executableSuffix() {
  return "";
}

std::tm localTime(std::time_t when) {
  std::tm local{};
  // The reentrant variant fills our own struct, so threads share no static buffer.
  localtime_r(&when, &local);
  return local;
}

std::string signalName(int signal) {
  std::string name = ::strsignal(signal);
  if (!name.empty()) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  return name;
}

bool listenersReuseAddress() {
  return true;
}

void useParentConsole() {}

}  // namespace mireval::os
