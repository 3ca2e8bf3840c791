/*
 * Picks the ffmpeg and ffprobe programs to start and prepares the file paths passed to them.
 */
#include "media/tools.hpp"

#include <cctype>
#include <filesystem>

#include "base/os.hpp"
#include "base/process.hpp"
#include "base/utf8_path.hpp"

namespace mireval::media {
namespace {

std::string bundledOrOnPath(const std::string& name) {
  // The executable suffix goes only on the bundled path; the fallback is the bare name.
  return process::locateTool("./ffmpeg/bin/" + name + os::executableSuffix(), name);
}

}  // namespace

std::string ffmpegProgram() {
  return bundledOrOnPath("ffmpeg");
}
std::string ffprobeProgram() {
  return bundledOrOnPath("ffprobe");
}

std::string toolPath(const std::string& path) {
  // Returning the empty path here also keeps front() below valid.
  if (path.empty() || utf8_path::pathOf(path).is_absolute()) return path;
  if (path.starts_with("http://") || path.starts_with("https://")) return path;
  // A Windows drive path (D:\films\a.mp4) is absolute there; "./" in front would make it relative.
  const bool drive = path.size() > 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                     (path[2] == '\\' || path[2] == '/');
  if (drive) return path;
  // Only a colon before the first separator matters: "a:b.mp4" becomes "./a:b.mp4", while
  // "clips/a:b.mp4" stays as it is.
  auto firstPart = path.substr(0, path.find_first_of("/\\"));
  if (path.front() != '-' && firstPart.find(':') == std::string::npos) return path;
  return "./" + path;
}

}  // namespace mireval::media
