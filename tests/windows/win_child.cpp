// A small Windows program the process tests start (tests cannot count on sh or sleep there). Its
// first argument is what to do:
//   print-args A B ...   each argument on its own line of standard output, as UTF-8
//   both                 "out" on standard output, "err" on standard error, exit status 3
//   sleep MS             waits MS milliseconds
//   spew N               N bytes of 'a', then "\nlast words\n"
//   write-pid FILE       writes its process id to FILE, then waits a minute
//   spawn FILE           starts `write-pid FILE` on its own (a tool's child), then waits a minute
//   hold FILE            a stand-in for Mireval: process::run of `write-pid FILE`, waiting with it
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/file_io.hpp"
#include "base/process.hpp"
#include "base/wide_text.hpp"

namespace {

using namespace mireval;

std::vector<std::string> arguments() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(wide_text::narrow(wide[i]));
  LocalFree(wide);
  return out;
}

std::string self() {
  std::wstring buffer(32768, L'\0');
  buffer.resize(GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
  return wide_text::narrow(buffer);
}

void write(FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

int writePidAndWait(const std::string& file) {
  if (!file_io::writeAll(file + ".part", std::to_string(GetCurrentProcessId()))) return 4;
  MoveFileExW(wide_text::widen(file + ".part").c_str(), wide_text::widen(file).c_str(), MOVEFILE_REPLACE_EXISTING);
  Sleep(60000);
  return 0;
}

// Started without our process API, the way a tool starts its own helpers; with `inherit` the helper
// holds the tool's output pipe too.
bool startHelper(const std::string& file, bool inherit) {
  std::wstring line = L"\"" + wide_text::widen(self()) + L"\" write-pid \"" + wide_text::widen(file) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &info)) {
    return false;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

int spawn(const std::string& file) {
  if (!startHelper(file, false)) return 5;
  Sleep(60000);
  return 0;
}

// Says its piece and exits at once, leaving a helper that keeps its output pipe open.
int leavePipeOpen(const std::string& file) {
  write(stdout, "out\n");
  return startHelper(file, true) ? 0 : 5;
}

}  // namespace

int main() {
  // Bytes as written: text mode would turn every "\n" into "\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  auto args = arguments();
  if (args.size() < 2) return 2;
  const std::string& mode = args[1];
  if (mode == "print-args") {
    for (std::size_t i = 2; i < args.size(); ++i) write(stdout, args[i] + "\n");
    return 0;
  }
  if (mode == "both") {
    write(stdout, "out\n");
    write(stderr, "err\n");
    return 3;
  }
  if (args.size() < 3) return 2;
  if (mode == "sleep") {
    Sleep(static_cast<DWORD>(std::stoul(args[2])));
    return 0;
  }
  if (mode == "spew") {
    write(stdout, std::string(std::stoul(args[2]), 'a') + "\nlast words\n");
    return 0;
  }
  if (mode == "write-pid") return writePidAndWait(args[2]);
  if (mode == "spawn") return spawn(args[2]);
  if (mode == "leave-pipe") return leavePipeOpen(args[2]);
  if (mode == "hold") return process::run({.argv = {self(), "write-pid", args[2]}}) ? 0 : 1;
  return 2;
}
