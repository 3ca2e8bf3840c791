// Windows branch of base/process: CreateProcessW with CREATE_NO_WINDOW, a job object so a kill reaches
// the tool's own children, and one reader thread per captured pipe. Compiled only on Windows.
#include <windows.h>

#include <thread>

#include "base/process.hpp"

namespace mireval::process {
namespace {

// The first call measures and the second fills. Lengths are passed explicitly, so no terminator is
// counted: the two UTF-8 bytes of "é" give n = 1. Empty input returns early because the API treats
// a length of 0 as an error.
std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// Quotes one argument by the rules CommandLineToArgvW reverses.
std::wstring quoteArgument(const std::wstring& arg) {
  // An empty argument still needs its pair of quotes, or it would vanish from the command line and
  // shift the ones after it.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  // Each round takes a run of backslashes and the character after it, because the meaning of the
  // run depends on that character. The end of the text is handled inside, since a trailing run
  // needs its own rule.
  for (auto it = arg.begin();; ++it) {
    size_t backslashes = 0;
    while (it != arg.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == arg.end()) {
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      // Doubling keeps the run literal and the extra one escapes the quote: one backslash before a
      // quote becomes three.
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out.push_back(*it);
  }
  out.push_back(L'"');
  return out;
}

// Sole owner of a kernel handle. Null and INVALID_HANDLE_VALUE both count as nothing to close, and
// a moved-from Handle holds null.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_{h} {}
  Handle(Handle&& o) noexcept : h_{std::exchange(o.h_, nullptr)} {}
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, nullptr);
    }
    return *this;
  }
  ~Handle() { reset(); }
  HANDLE get() const { return h_; }
  void reset() {
    if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_{nullptr};
};

// Blocks until the read fails or yields nothing, which for a pipe happens once its last write
// handle is closed.
void readAll(HANDLE h, std::string* sink) {
  char buf[16384];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) sink->append(buf, got);
}

}  // namespace

Result<Outcome> run(const Options& options) {
  if (options.argv.empty()) return fail(errors::make("exec: no command"));
  if (options.context) {
    if (auto e = options.context->err()) return fail(*e);
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE outR = nullptr, outW = nullptr, errR = nullptr, errW = nullptr;
  CreatePipe(&outR, &outW, &sa, 0);
  CreatePipe(&errR, &errW, &sa, 0);
  Handle outRead{outR}, outWrite{outW}, errRead{errR}, errWrite{errW};
  // The attributes above make all four ends inheritable, but the tool needs just the write ends,
  // so the read ends are taken out again.
  SetHandleInformation(outR, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errR, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  si.hStdInput = nullptr;
  si.hStdOutput = options.capture == Capture::Discard ? nullptr : outW;
  si.hStdError = options.capture == Capture::Separate ? errW : (options.capture == Capture::Combined ? outW : nullptr);

  // CreateProcessW takes one string instead of a list and may write into it, hence the mutable
  // buffer. With no application name given, the first quoted argument names the program.
  std::wstring commandLine;
  for (const auto& a : options.argv) {
    if (!commandLine.empty()) commandLine += L' ';
    commandLine += quoteArgument(widen(a));
  }
  std::wstring dir = widen(options.workingDirectory);
  Handle job{CreateJobObjectW(nullptr, nullptr)};
  PROCESS_INFORMATION pi{};
  // Started suspended so that it joins the job before running any code; processes it starts later
  // then belong to the job too.
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_SUSPENDED,
                      nullptr, dir.empty() ? nullptr : dir.c_str(), &si, &pi)) {
    return fail(errors::format("exec: \"{}\": error {}", options.argv[0], GetLastError()));
  }
  Handle process{pi.hProcess}, thread{pi.hThread};
  AssignProcessToJobObject(job.get(), pi.hProcess);
  ResumeThread(pi.hThread);
  // The tool has its own copies by now. Keeping these open would stop readAll from ever seeing the
  // end of the pipe.
  outWrite.reset();
  errWrite.reset();

  bool killed = false;
  Context::Registration abort;
  if (options.context) {
    abort = options.context->onAbort([&] {
      killed = true;
      // Ending the whole job also closes the write handles its processes held, which lets the
      // blocked readers finish.
      TerminateJobObject(job.get(), 1);
    });
  }
  Outcome outcome;
  std::thread errReader;
  // ReadFile blocks, so the second pipe gets its own thread; read in turn, a full error pipe could
  // stall the tool and this function together. The two readers fill different strings.
  if (options.capture == Capture::Separate) errReader = std::thread(readAll, errRead.get(), &outcome.errorOutput);
  readAll(outRead.get(), &outcome.output);
  if (errReader.joinable()) errReader.join();
  // The end of the output isn't the end of the process: a tool can close its streams and keep
  // running.
  WaitForSingleObject(pi.hProcess, INFINITE);
  abort.reset();
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  // Codes above the int range turn negative: 0xC0000005 becomes -1073741819.
  outcome.exitCode = static_cast<int>(code);
  outcome.killedByUs = killed;
  return outcome;
}

std::string locateTool(const std::string& localPath, const std::string& name) {
  DWORD attrs = GetFileAttributesW(widen(localPath).c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return localPath;
  return name;
}

}  // namespace mireval::process
