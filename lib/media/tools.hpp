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

// A file path as it must be handed to ffmpeg or ffprobe so that no file name is read as anything else:
// a name that starts with "-" would be an option ("-h", "--help", "-i") or, alone, standard input; a
// name whose first part holds a ":" a protocol ("pipe:1", "concat:a|b"). Such a relative path gets "./"
// in front, which names the same file; absolute paths and http(s) addresses (music may come from the
// cloud) stay as they are. Pure, thread-safe.
std::string toolPath(const std::string& path);

}  // namespace mireval::media
