/*
 * Launches a local cloud program when no cloud is configured and points the process's cloud URLs
 * at it. The program picks its own port, so its address is learned from its output: listeningUrl()
 * reads lines until one carries the marker. The returned object owns the child process, and any
 * step that fails ends the start with that step's error.
 */
#include "app/companion_cloud.hpp"

#include <filesystem>

#include "base/log.hpp"
#include "base/utf8_path.hpp"
#include "cloud_client/cloud_urls.hpp"
#include "desktop/platform/platform.hpp"

namespace mireval::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCloudProgram = "mireval-cloud";
// Its name until 2.2.2: an installation that still holds only the old program keeps working for one release.
constexpr const char* kFormerCloudProgram = "mireval-devcloud";
constexpr const char* kStateFolder = "cloud";
constexpr const char* kConfigFile = "cloud/config.yaml";
constexpr const char* kListening = "listening on ";
// Bounds the whole wait for the address, not each line.
constexpr auto kStartLimit = std::chrono::seconds(30);

Result<std::string> cloudProgram() {
  auto self = desktop::platform::executablePath();
  if (!self) return fail(self.error());
  return findCloudProgram(utf8_path::textOf(utf8_path::pathOf(*self).parent_path()));
}

std::vector<std::string> cloudArguments(const std::string& program) {
  const auto state = utf8_path::textOf(fs::current_path() / kStateFolder);
  // The registration code is shown to the person at this machine: there is no SMS service here.
  std::vector<std::string> argv{program, "--port", "0", "--data", state, "--show-sms-code"};
  std::error_code ec;
  // With the error_code overload a missing or unreadable file does not throw; the option is simply
  // left out.
  if (fs::is_regular_file(kConfigFile, ec))
    argv.insert(argv.end(), {"--config", utf8_path::textOf(fs::current_path() / kConfigFile)});
  return argv;
}

// The URL of "listening on http://127.0.0.1:PORT", skipping the log lines before it.
Result<std::string> listeningUrl(process::Child& child) {
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    // Each read gets only the time that is left: after a line at 12 s, the next may take 18 s.
    auto line = child.readLine(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    if (!line) break;
    if (auto at = line->find(kListening); at != std::string::npos)
      return line->substr(at + std::string_view(kListening).size());
  }
  return fail(errors::make("本机云服务未能启动"));
}

}  // namespace

Result<std::string> findCloudProgram(const std::string& folderText) {
  const auto folder = utf8_path::pathOf(folderText);
  std::error_code ec;
  // The order matters: when both programs are present, the current name wins.
  for (const char* name : {kCloudProgram, kFormerCloudProgram}) {
    if (fs::is_regular_file(folder / name, ec)) return utf8_path::textOf(folder / name);
  }
  return fail(errors::format("未配置云服务地址，且程序旁没有本机云服务 {}", utf8_path::textOf(folder / kCloudProgram)));
}

Result<std::optional<CompanionCloud>> CompanionCloud::startUnlessConfigured() {
  if (cloud_client::CloudConfigured()) return std::nullopt;
  auto program = cloudProgram();
  if (!program) return fail(program.error());
  // Combined, so the address line is found whichever stream it is printed on.
  auto child = process::Child::start({.argv = cloudArguments(*program), .capture = process::Capture::Combined});
  if (!child) return fail(errors::wrap("本机云服务无法启动: %v", child.error()));
  auto url = listeningUrl(*child);
  if (!url) return fail(url.error());
  cloud_client::UseCloud(*url, "ws" + url->substr(4) + "/ws");
  log::info("本机云服务已启动: {}", *url);
  // Moved from only here, after the last uses of *url above.
  return CompanionCloud(std::move(*child), std::move(*url));
}

}  // namespace mireval::app
