/*
 * Locates ffmpeg and ffprobe, and rewrites file paths that their command lines could misread.
 */
#include "media/tools.hpp"

#include <filesystem>

#include "base/process.hpp"

namespace mireval::media {
namespace {

#ifdef _WIN32
constexpr const char* kExecutableSuffix = ".exe";
#else
constexpr const char* kExecutableSuffix = "";
#endif

std::string bundledOrOnPath(const std::string& name) {
  return process::locateTool("./ffmpeg/bin/" + name + kExecutableSuffix, name);
}

}  // namespace

std::string ffmpegProgram() { return bundledOrOnPath("ffmpeg"); }
std::string ffprobeProgram() { return bundledOrOnPath("ffprobe"); }

// "-a.mp4" would read as an option and "a:b.mp4" as a protocol, so both get "./" in front;
// "dir/a:b.mp4" stays, its colon coming after the first separator.
std::string toolPath(const std::string& path) {
  if (path.empty() || std::filesystem::path{path}.is_absolute()) return path;
  if (path.starts_with("http://") || path.starts_with("https://")) return path;
  auto firstPart = path.substr(0, path.find_first_of("/\\"));
  if (path.front() != '-' && firstPart.find(':') == std::string::npos) return path;
  return "./" + path;
}

}  // namespace mireval::media
