// Whole-file reads and writes through the wide-character API, so any UTF-8 path works. POSIX modes
// have no meaning here: a file in the user's profile is already private to the user by its folder's
// access list.
#include "base/file_io.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/wide_text.hpp"

namespace mireval::file_io {
namespace {

Error osError(std::string_view op, const std::string& path, DWORD code = GetLastError()) {
  return errors::format("{} {}: {}", op, path, wide_text::systemMessage(code));
}

class File {
 public:
  explicit File(HANDLE h) : h_{h} {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (valid()) CloseHandle(h_);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  BOOL close() { return CloseHandle(std::exchange(h_, INVALID_HANDLE_VALUE)); }

 private:
  HANDLE h_;
};

// Other readers, writers and deleters are let in, as POSIX would: a log being appended to stays readable.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Status writeWhole(File& file, const std::string& path, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) return fail(osError("write", path));
    bytes.remove_prefix(written);
  }
  if (!file.close()) return fail(osError("close", path));
  return {};
}

}  // namespace

Result<std::string> readAll(const std::string& path) {
  File file{CreateFileW(wide_text::widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (!file.valid()) return fail(osError("open", path));
  std::string out;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return fail(osError("read", path));
    if (got == 0) break;
    out.append(buffer, got);
  }
  return out;
}

Status writeAll(const std::string& path, std::string_view bytes, int, bool) {
  File file{CreateFileW(wide_text::widen(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (!file.valid()) return fail(osError("open", path));
  return writeWhole(file, path, bytes);
}

// FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end, even with another appender.
Status append(const std::string& path, std::string_view bytes, int) {
  File file{CreateFileW(wide_text::widen(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE, kShareAll, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (!file.valid()) return fail(osError("open", path));
  return writeWhole(file, path, bytes);
}

std::FILE* openFile(const std::string& path, const char* mode) {
  return _wfopen(wide_text::widen(path).c_str(), wide_text::widen(mode).c_str());
}

}  // namespace mireval::file_io
