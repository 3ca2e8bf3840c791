#include "media/tools.hpp"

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

}  // namespace mireval::media
