// The few POSIX calls the shared test support uses (temporary folders, environment variables), for
// the Windows test build, which includes this header first in every test source. Windows only.
#pragma once

#include <direct.h>
#include <stdlib.h>
#include <string.h>
// Before windows.h, which would otherwise bring the old winsock.h that Asio refuses.
#include <winsock2.h>
#include <windows.h>

#include <atomic>

// A fresh folder from a template ending in XXXXXX. _mktemp_s would give at most 26 names per template
// and process; this keeps drawing until the folder is new.
inline char* mkdtemp(char* pattern) {
  static std::atomic<unsigned> counter{0};
  const size_t length = strlen(pattern);
  if (length < 6) return nullptr;
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned long long seed = GetTickCount64() * 2654435761ull ^ (GetCurrentProcessId() << 16) ^ ++counter * 40503ull;
    for (size_t i = length - 6; i < length; ++i) {
      pattern[i] = kDigits[seed % 36];
      seed /= 36;
    }
    if (_mkdir(pattern) == 0) return pattern;
  }
  return nullptr;
}

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name)) return 0;
  return _putenv_s(name, value);
}

inline int unsetenv(const char* name) {
  return _putenv_s(name, "");
}
