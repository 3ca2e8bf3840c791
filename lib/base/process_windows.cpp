// Windows branch of base/process: CreateProcessW with CREATE_NO_WINDOW, a job object so a kill reaches
// the tool's own children and so every child dies when Mireval does (the job kills its processes when
// its last handle closes, which the system does for a process that ends in any way), and one reader
// thread per captured pipe. Compiled only on Windows.
#include <pthread.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/process.hpp"
#include "base/wide_text.hpp"

namespace mireval::process {
namespace {

using wide_text::widen;

// Quotes one argument by the rules CommandLineToArgvW reverses.
std::wstring quoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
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
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out.push_back(*it);
  }
  out.push_back(L'"');
  return out;
}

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

// Reads a tool's output on a thread of its own, until the pipe ends. A pipe ends when every holder of
// its writing end is gone, normally as the tool exits; but a helper the tool started may inherit it, and
// under Wine an exited tool's pipe now and then never reports its end at all (a narration then stood still
// at a duration probe, its reader blocked for good). Whatever an exited tool wrote is in the pipe already,
// so once the tool is gone the reader gets a moment to drain it and a read still waiting is cancelled.
class PipeReader {
 public:
  explicit PipeReader(std::function<void()> read)
      : done_{CreateEventW(nullptr, TRUE, FALSE, nullptr)}, thread_{[this, read = std::move(read)] {
          read();
          SetEvent(done_.get());
        }} {}
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader() { finish(); }

  // Called once the tool has exited or been killed.
  void finish() {
    if (!thread_.joinable()) return;
    if (WaitForSingleObject(done_.get(), kDrainMilliseconds) == WAIT_TIMEOUT) {
      // A cancel that comes between two reads finds nothing to cancel, hence the loop.
      HANDLE native = pthread_gethandle(thread_.native_handle());
      while (WaitForSingleObject(done_.get(), 50) == WAIT_TIMEOUT) CancelSynchronousIo(native);
    }
    thread_.join();
  }

 private:
  static constexpr DWORD kDrainMilliseconds = 2000;
  Handle done_;
  std::thread thread_;
};

// Appends what the pipe delivers, keeping only the last `limit` bytes.
void readAll(HANDLE h, std::string* sink, std::size_t limit, std::atomic<bool>* truncated) {
  char buf[16384];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) {
    sink->append(buf, got);
    if (sink->size() > limit) {
      sink->erase(0, sink->size() - limit);
      *truncated = true;
    }
  }
}

// A job whose processes all die when its last handle closes, Mireval's own end included.
Handle killOnCloseJob() {
  Handle job{CreateJobObjectW(nullptr, nullptr)};
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

std::wstring commandLineOf(const std::vector<std::string>& argv) {
  std::wstring commandLine;
  for (const auto& a : argv) {
    if (!commandLine.empty()) commandLine += L' ';
    commandLine += quoteArgument(widen(a));
  }
  return commandLine;
}

struct Started {
  Handle process;
  Handle job;
};

// The null device, inheritable: a stream nobody reads or writes still has a valid handle, so a tool
// that checks its standard handles behaves as it does under a console with redirection.
Handle nullDevice(DWORD access) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return Handle{CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr)};
}

// Only these handles reach the child. Without the list every inheritable handle of the process would,
// among them the pipe ends of children other threads start at the same moment, and a reader would then
// wait for the wrong child to end before its pipe closed.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::vector<HANDLE> handles) : handles_{std::move(handles)} {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    ready_ = InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
             UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr);
  }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  ~InheritedHandles() {
    if (ready_) DeleteProcThreadAttributeList(list_);
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return ready_ ? list_ : nullptr; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_{nullptr};
  bool ready_{false};
};

// Starts the child suspended, puts it in `job` (when given) and lets it run, so not even its first
// instruction runs outside the job. A null `out` or `err` is the null device.
Result<Started> startProcess(const Options& options, HANDLE out, HANDLE err, Handle job, DWORD extraFlags) {
  Handle input = nullDevice(GENERIC_READ), sink = nullDevice(GENERIC_WRITE);
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.StartupInfo.hStdInput = input.get();
  si.StartupInfo.hStdOutput = out ? out : sink.get();
  si.StartupInfo.hStdError = err ? err : sink.get();
  std::vector<HANDLE> inherited{si.StartupInfo.hStdInput, si.StartupInfo.hStdOutput};
  if (si.StartupInfo.hStdError != si.StartupInfo.hStdOutput) inherited.push_back(si.StartupInfo.hStdError);
  InheritedHandles handles{std::move(inherited)};
  si.lpAttributeList = handles.get();
  DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED | extraFlags;
  if (si.lpAttributeList) flags |= EXTENDED_STARTUPINFO_PRESENT;
  std::wstring commandLine = commandLineOf(options.argv);
  std::wstring dir = widen(options.workingDirectory);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                      dir.empty() ? nullptr : dir.c_str(), &si.StartupInfo, &pi)) {
    return fail(errors::format("exec: \"{}\": {}", options.argv[0], wide_text::systemMessage(GetLastError())));
  }
  Handle process{pi.hProcess}, thread{pi.hThread};
  if (job.get() && !AssignProcessToJobObject(job.get(), pi.hProcess)) {
    DWORD code = GetLastError();
    TerminateProcess(pi.hProcess, 1);
    return fail(errors::format("exec: \"{}\": job: {}", options.argv[0], wide_text::systemMessage(code)));
  }
  ResumeThread(pi.hThread);
  return Started{std::move(process), std::move(job)};
}

struct Pipe {
  Handle read, write;
  static Pipe open() {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    CreatePipe(&r, &w, &sa, 0);
    SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
    return Pipe{Handle{r}, Handle{w}};
  }
};

int exitCodeOf(HANDLE process) {
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return static_cast<int>(code);
}

}  // namespace

Result<Outcome> run(const Options& options) {
  if (options.argv.empty()) return fail(errors::make("exec: no command"));
  if (options.context) {
    if (auto e = options.context->err()) return fail(*e);
  }
  Pipe out = Pipe::open(), err = Pipe::open();
  HANDLE stdoutHandle = options.capture == Capture::Discard ? nullptr : out.write.get();
  HANDLE stderrHandle = options.capture == Capture::Separate   ? err.write.get()
                        : options.capture == Capture::Combined ? out.write.get()
                                                               : nullptr;
  auto started = startProcess(options, stdoutHandle, stderrHandle, killOnCloseJob(), 0);
  if (!started) return fail(started.error());
  out.write.reset();
  err.write.reset();
  HANDLE job = started->job.get();

  std::atomic<bool> killed{false};
  Context::Registration abort;
  if (options.context) {
    abort = options.context->onAbort([&] {
      killed = true;
      TerminateJobObject(job, 1);
    });
  }
  Outcome outcome;
  std::atomic<bool> truncated{false};
  PipeReader outReader{[&] { readAll(out.read.get(), &outcome.output, options.outputLimit, &truncated); }};
  std::optional<PipeReader> errReader;
  if (options.capture == Capture::Separate) {
    errReader.emplace([&] { readAll(err.read.get(), &outcome.errorOutput, options.outputLimit, &truncated); });
  }
  DWORD limit = options.timeLimit.count() > 0 ? static_cast<DWORD>(options.timeLimit.count()) : INFINITE;
  if (WaitForSingleObject(started->process.get(), limit) == WAIT_TIMEOUT) {
    outcome.timedOut = true;
    TerminateJobObject(job, 1);
    WaitForSingleObject(started->process.get(), INFINITE);
  }
  // The tool's own children may hold the pipes open; they die with it when it was killed.
  if (killed || outcome.timedOut) TerminateJobObject(job, 1);
  outReader.finish();
  if (errReader) errReader->finish();
  abort.reset();
  outcome.exitCode = exitCodeOf(started->process.get());
  outcome.killedByUs = killed && !outcome.timedOut;
  outcome.outputTruncated = truncated;
  return outcome;
}

struct Child::State {
  Handle process;
  Handle job;
  Handle output;
  std::size_t limit{0};
  std::atomic<bool> killed{false};
  Context::Registration abort;
  std::mutex mutex;
  std::condition_variable arrived;
  std::string buffered;
  bool ended{false};
  std::optional<PipeReader> reader;
  bool reaped{false};
  Outcome outcome;

  void kill() {
    killed = true;
    TerminateJobObject(job.get(), 1);
  }

  void readAll() {
    char buf[16384];
    DWORD got = 0;
    for (;;) {
      BOOL ok = ReadFile(output.get(), buf, sizeof buf, &got, nullptr);
      std::lock_guard lock{mutex};
      if (!ok || got == 0) {
        ended = true;
        arrived.notify_all();
        return;
      }
      buffered.append(buf, got);
      if (buffered.size() > limit) buffered.erase(0, buffered.size() - limit);
      arrived.notify_all();
    }
  }

  Outcome finish() {
    if (reaped) return outcome;
    WaitForSingleObject(process.get(), INFINITE);
    if (killed) TerminateJobObject(job.get(), 1);
    abort.reset();
    reaped = true;
    if (reader) reader->finish();
    outcome.exitCode = exitCodeOf(process.get());
    outcome.killedByUs = killed;
    return outcome;
  }
};

Child::Child(std::unique_ptr<State> state) : state_{std::move(state)} {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    if (state_ && !state_->reaped) {
      state_->kill();
      state_->finish();
    }
    state_ = std::move(o.state_);
  }
  return *this;
}
Child::~Child() {
  if (!state_ || state_->reaped) return;
  state_->kill();
  state_->finish();
}

Result<Child> Child::start(const Options& options) {
  if (options.argv.empty()) return fail(errors::make("exec: no command"));
  if (options.context) {
    if (auto e = options.context->err()) return fail(*e);
  }
  Pipe out = Pipe::open();
  const bool discard = options.capture == Capture::Discard;
  HANDLE stdoutHandle = discard ? nullptr : out.write.get();
  HANDLE stderrHandle = options.capture == Capture::Combined ? out.write.get() : nullptr;
  auto started = startProcess(options, stdoutHandle, stderrHandle, killOnCloseJob(), 0);
  if (!started) return fail(started.error());
  out.write.reset();

  auto state = std::make_unique<State>();
  state->process = std::move(started->process);
  state->job = std::move(started->job);
  state->limit = options.outputLimit;
  if (options.context) {
    State* s = state.get();
    state->abort = options.context->onAbort([s] { s->kill(); });
  }
  if (discard) {
    state->ended = true;
  } else {
    state->output = std::move(out.read);
    state->reader.emplace([s = state.get()] { s->readAll(); });
  }
  return Child{std::move(state)};
}

long Child::pid() const {
  return state_ ? static_cast<long>(GetProcessId(state_->process.get())) : -1;
}

std::optional<std::string> Child::readLine(std::chrono::milliseconds limit) {
  std::unique_lock lock{state_->mutex};
  auto& text = state_->buffered;
  bool ready =
      state_->arrived.wait_for(lock, limit, [&] { return text.find('\n') != std::string::npos || state_->ended; });
  size_t newline = text.find('\n');
  if (!ready || newline == std::string::npos) return std::nullopt;
  std::string line = text.substr(0, newline);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  text.erase(0, newline + 1);
  return line;
}

// Windows has no polite request a console-less child would see: it is terminated at once, and the
// grace only bounds the wait that follows.
Outcome Child::stop(std::chrono::milliseconds) {
  if (state_->reaped) return state_->outcome;
  TerminateJobObject(state_->job.get(), 1);
  return state_->finish();
}

Outcome Child::wait() {
  return state_->finish();
}

Status startDetached(const std::vector<std::string>& argv, const std::string& workingDirectory) {
  if (argv.empty()) return fail(errors::make("exec: no command"));
  Options options{.argv = argv, .capture = Capture::Discard, .workingDirectory = workingDirectory};
  // No job: the updater must outlive us. Breaking away keeps it free when we run inside a job of
  // someone else's; a job that forbids it still lets the program start without.
  auto started = startProcess(options, nullptr, nullptr, Handle{}, DETACHED_PROCESS | CREATE_BREAKAWAY_FROM_JOB);
  if (!started) started = startProcess(options, nullptr, nullptr, Handle{}, DETACHED_PROCESS);
  if (!started) return fail(started.error());
  return {};
}

std::string locateTool(const std::string& localPath, const std::string& name) {
  DWORD attrs = GetFileAttributesW(widen(localPath).c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return localPath;
  return name;
}

}  // namespace mireval::process
