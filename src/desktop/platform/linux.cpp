// The desktop integration on Linux and other freedesktop systems: a launcher in the applications menu,
// the FileManager1 D-Bus call and an opener program (xdg-open), libnotify, fontconfig.
#include "desktop/platform/platform.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <gio/gio.h>
#include <libnotify/notify.h>

#include "base/file_io.hpp"
#include "base/process.hpp"
#include "desktop/desktop_entry.hpp"
#include "base/text.hpp"
#include "base/environment.hpp"

namespace mireval::desktop::platform {
namespace {

namespace fs = std::filesystem;

Result<std::string> requireHome() {
  auto home = homeDir();
  if (!home) return fail(errors::make("$HOME is not defined"));
  return *home;
}

// An XDG base folder: the variable when it holds an absolute path, else the default under home.
Result<fs::path> xdgFolder(const char* variable, const char* fallbackUnderHome) {
  fs::path value{environment::get(variable)};
  if (value.is_absolute()) return value;
  // Only the fallback needs a home folder, so an absolute value in the variable works without one.
  auto home = requireHome();
  if (!home) return fail(home.error());
  return fs::path{*home} / fallbackUnderHome;
}

// For a name x this gives ~/.local/share/applications/x.desktop unless XDG_DATA_HOME moves the
// base. The existence check and the creation both go through here, so they agree on the file.
Result<fs::path> launcherPath(const std::string& name) {
  auto data = xdgFolder("XDG_DATA_HOME", ".local/share");
  if (!data) return fail(data.error());
  return *data / "applications" / (name + ".desktop");
}

// Takes the error number as a parameter because the formatting below may change errno. Refused
// access and a read-only file system get the code "permission", which can be tested without
// parsing the text; other failures carry an empty code.
Error systemError(std::string_view action, const std::string& path, int err) {
  bool refused = err == EACCES || err == EPERM || err == EROFS;
  return Error{fmt::format("{} {}: {}", action, path, std::strerror(err)), refused ? "permission" : ""};
}

// Sole owner of a descriptor: copying is deleted because two owners would close the same number
// twice, and the second close could hit a file opened meanwhile. A negative number means nothing
// to close, so a failed open can be stored and tested through get().
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_{fd} {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now so a failure of close itself (a late write error) is seen.
  int close() {
    int r = ::close(fd_);
    // Cleared whatever close returned, so the destructor does not close the number a second time
    // after an error.
    fd_ = -1;
    return r;
  }

 private:
  int fd_{-1};
};

Status copyAll(int from, int to, const std::string& source, const std::string& destination) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(systemError("read", source, errno));
    if (n == 0) return {};
    // write may take fewer bytes than offered. With n = 65536 and a first write of 40000, the next
    // one starts at offset 40000 and offers 25536.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(to, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return fail(systemError("write", destination, errno));
      done += w;
    }
  }
}

class LibnotifyNotifier : public Notifier {
 public:
  // The lock covers the initialization check as well as the display, so two threads cannot both
  // find libnotify uninitialized and start it. Initialization happens on first use and is tried
  // again on the next call if it failed.
  Status notify(const std::string& title, const std::string& message) override {
    std::lock_guard lock{mutex_};
    if (!notify_is_initted() && !notify_init(kApplicationId)) {
      return fail(errors::make("notification service unavailable"));
    }
    NotifyNotification* n = notify_notification_new(title.c_str(), message.c_str(), nullptr);
    GError* error = nullptr;
    bool shown = notify_notification_show(n, &error);
    g_object_unref(n);
    if (!shown) {
      std::string reason = error ? error->message : "not shown";
      if (error) g_error_free(error);
      return fail(errors::format("show notification: {}", reason));
    }
    return {};
  }

 private:
  std::mutex mutex_;
};

// Asks the session's file manager to select the file and waits up to 3000 ms for its reply. On
// failure the caller has to find another way, as showInFileManager does.
Status showItemsOverDBus(const std::string& path) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string reason = error ? error->message : "no session bus";
    if (error) g_error_free(error);
    return fail(errors::make(reason));
  }
  std::error_code ec;
  std::string absolute = fs::absolute(path, ec).string();
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&items, "s", uri ? uri : "");
  g_free(uri);
  // g_variant_new takes over the contents of the builder and the call consumes the resulting
  // floating variant, so neither is freed here. A null reply comes with a set error, which this
  // function must free.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
      g_variant_new("(ass)", &items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    std::string reason = error ? error->message : "no file manager";
    if (error) g_error_free(error);
    return fail(errors::make(reason));
  }
  g_variant_unref(reply);
  return {};
}

}  // namespace

std::optional<std::string> homeDir() {
  if (auto home = environment::get("HOME"); !home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 also when the user has no entry, which only a null found reveals. pw_dir
  // points into buffer, so it is copied into a string before returning.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
    return std::string{found->pw_dir};
  }
  return std::nullopt;
}

Result<std::string> executablePath() {
  std::error_code ec;
  auto path = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(errors::format("readlink /proc/self/exe: {}", ec.message()));
  return path.string();
}

Result<std::string> desktopDir() {
  auto home = requireHome();
  if (!home) return fail(home.error());
  auto config = xdgFolder("XDG_CONFIG_HOME", ".config");
  // Without a config folder the empty path leaves the stream unopened, the loop does not run and
  // the Desktop default applies, as it does for a missing file.
  std::ifstream dirs{config ? *config / "user-dirs.dirs" : fs::path{}};
  for (std::string line; std::getline(dirs, line);) {
    constexpr std::string_view key = "XDG_DESKTOP_DIR=\"";
    if (!line.starts_with(key) || !line.ends_with('"')) continue;
    // The key is 17 characters including the opening quote. For XDG_DESKTOP_DIR="$HOME/Bureau" (30
    // characters) this takes 12 from position 17, $HOME/Bureau, and with home /home/u the next
    // line makes it /home/u/Bureau.
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.starts_with("$HOME")) value = *home + value.substr(5);
    if (fs::path{value}.is_absolute()) return value;
  }
  return (fs::path{*home} / "Desktop").string();
}

std::string updaterFileName() {
  return "update";
}

Status startDetached(const std::vector<std::string>& argv, const std::string& workingDirectory) {
  return process::startDetached(argv, workingDirectory);
}

bool CheckDesktopShortcutExists(const std::string& name) {
  auto path = launcherPath(name);
  std::error_code ec;
  return path && fs::exists(*path, ec);
}

Status CreateDesktopShortcut(const std::string& name) {
  auto executable = executablePath();
  if (!executable) return fail(errors::wrap("无法获取可执行文件路径: %w", executable.error()));
  auto home = requireHome();
  if (!home) return fail(errors::wrap("无法获取用户主目录: %w", home.error()));
  auto path = launcherPath(name);
  if (!path) return fail(path.error());
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return fail(errors::format("mkdir {}: {}", path->parent_path().string(), ec.message()));
  std::string folder = fs::path{*executable}.parent_path().string();
  return file_io::writeAll(path->string(), desktopEntry(name, *executable, folder), 0644);
}

Status showInFileManager(const std::string& path, const Opener& opener) {
  if (showItemsOverDBus(path)) return {};
  // No file manager answers the D-Bus call: open the containing folder instead.
  std::error_code ec;
  // For /a/b/c.pdf this opens /a/b; the reason the D-Bus call failed is dropped.
  auto folder = fs::absolute(path, ec).parent_path().string();
  return startDetached({opener.program, folder});
}

Status openWithDefaultApp(const std::string& path, const Opener& opener) {
  // xdg-open knows no "--": an absolute path is the one form no file name can turn into an option.
  std::error_code ec;
  auto absolute = fs::absolute(path, ec);
  if (ec) return fail(errors::format("获取运行目录失败: {}", ec.message()));
  return startDetached({opener.program, absolute.string()});
}

Status installAppxPackage(const std::string&) {
  return fail(errors::make("安装失败: 当前系统不支持安装 Windows 应用包"));
}

Status CopyFile(const std::string& source, const std::string& destination) {
  FileDescriptor from{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
  if (from.get() < 0) return fail(systemError("open", source, errno));
  // Opened only after the source, so a source that cannot be opened leaves an existing destination
  // untruncated.
  FileDescriptor to{::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (to.get() < 0) return fail(systemError("open", destination, errno));
  if (auto copied = copyAll(from.get(), to.get(), source, destination); !copied) return copied;
  // fsync reports write errors the kernel has deferred, and the explicit close reports its own;
  // the destructors, which discard the result, serve the early returns.
  if (::fsync(to.get()) != 0) return fail(systemError("sync", destination, errno));
  if (to.close() != 0) return fail(systemError("close", destination, errno));
  return {};
}

Result<std::string> systemFontDir() {
  auto data = xdgFolder("XDG_DATA_HOME", ".local/share");
  if (!data) return fail(data.error());
  return (*data / "fonts").string();
}

// Searches the fontconfig listing, one file, tab and family per line, for either name as a part,
// ignoring ASCII case. A stem of Foo matches the family Foo Sans.
Result<bool> isFontRegistered(const std::string& stem, const std::string& fileName) {
  auto listed = process::run({.argv = {"fc-list", "--format", "%{file}\t%{family}\n"},
                              .capture = process::Capture::Separate,
                              .timeLimit = std::chrono::seconds(30)});
  if (!listed) return fail(listed.error());
  if (!listed->succeeded()) return fail(errors::wrap("fc-list: %w", process::failure(*listed)));
  const std::string wantFile = text::asciiLower(fileName), wantFamily = text::asciiLower(stem);
  std::istringstream lines{listed->output};
  for (std::string line; std::getline(lines, line);) {
    auto tab = line.find('\t');
    std::string file = text::asciiLower(fs::path{line.substr(0, tab)}.filename().string());
    std::string family = tab == std::string::npos ? "" : text::asciiLower(line.substr(tab + 1));
    if (file.find(wantFile) != std::string::npos) return true;
    // An empty stem is left out because find would report it in any family.
    if (!wantFamily.empty() && family.find(wantFamily) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> fontRegistrationCommand(const std::string&, const std::string& systemPath) {
  // fc-cache works on folders, so it gets the parent of systemPath; -f rescans even when the cache
  // looks up to date.
  return {"fc-cache", "-f", fs::path{systemPath}.parent_path().string()};
}

std::unique_ptr<Notifier> makeSystemNotifier() {
  return std::make_unique<LibnotifyNotifier>();
}

}  // namespace mireval::desktop::platform
