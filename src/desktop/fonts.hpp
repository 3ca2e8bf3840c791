// Subtitle fonts: downloading a font file into fonts/ (where the subtitle burner looks) and, on request,
// installing it for every application with fallbacks down to the system's own font viewer.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "desktop/platform/platform.hpp"

namespace mireval::desktop {

// What installing touches of the system. Implementations are thread-safe; an installation may outlive
// the call that waited for it, so implementations must not depend on their caller staying alive.
class FontSystem {
 public:
  virtual ~FontSystem() = default;
  // The font's path in the system's font folder.
  virtual Result<std::string> systemFontPath(const std::string& fileName) = 0;
  virtual bool isFontInstalledInSystem(const std::string& fileName) = 0;
  virtual Status installFontToSystem(const std::string& localPath, const std::string& systemPath) = 0;
  // Opens the font with the system's font viewer so the user can install it by hand.
  virtual Status ShowFontInstallGuide(const std::string& localPath) = 0;
};

// The real system: Windows' font folder, registry and PowerShell; on Linux ~/.local/share/fonts,
// fontconfig and the user's font viewer through `opener`.
std::shared_ptr<FontSystem> makeSystemFontSystem(platform::Opener opener = {});

// GET with the browser User-Agent and no overall time limit. Status 200: the body becomes `destination`
// (written beside it first and moved into place when complete). Another status fails with
// "下载失败，状态码：N" and writes nothing; a transport failure is returned as it is.
Status DownloadFile(const std::string& url, const std::string& destination);

// One plain file name: no path separator, no drive, not "." or "..".
bool isPlainFileName(const std::string& name);

struct FontsOptions {
  std::shared_ptr<FontSystem> system;  // empty: makeSystemFontSystem()
  std::chrono::milliseconds installWait{std::chrono::seconds(30)};
};

class Fonts {
 public:
  explicit Fonts(FontsOptions options = {});

  // The bound operation. Blocks the caller for the download and up to `installWait` of installation;
  // thread-safe (two calls for the same font are not coordinated).
  Status DownloadAndInstallFont(const std::string& fontName, const std::string& url, bool install);

 private:
  Status installIntoSystem(const std::string& fontName, const std::string& localPath);
  Status afterInstallFailure(const Error& installError, const std::string& localPath);
  Status afterInstallTimeout(const std::string& fontName, const std::string& localPath, const std::string& systemPath);

  std::shared_ptr<FontSystem> system_;
  std::chrono::milliseconds installWait_;
};

}  // namespace mireval::desktop
