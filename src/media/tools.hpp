// Where the media tools are found. The application ships them in ffmpeg/bin beside itself; a machine
// without that folder (a developer's, a render node) uses the programs on PATH.
#pragma once

#include <string>

namespace mireval::media {

// "./ffmpeg/bin/ffmpeg" ("ffmpeg.exe" on Windows), relative to the working directory, when that file
// exists at the time of the call; otherwise "ffmpeg", resolved on PATH when started. Thread-safe.
std::string ffmpegProgram();
// The same rule for ffprobe, which lies beside ffmpeg.
std::string ffprobeProgram();

}  // namespace mireval::media
