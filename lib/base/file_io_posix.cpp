/*
 * Reads through a stream and writes through raw descriptors, turning failures into errors that
 * carry the operation, the path and the system's reason. Truncating and appending share one open,
 * write and close sequence.
 */
#include "base/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace mireval::file_io {
namespace {

Error osError(std::string_view op, const std::string& path, int err) {
  return errors::format("{} {}: {}", op, path, std::strerror(err));
}

Status writeFd(int fd, const std::string& path, std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take fewer bytes than asked, so the rest is offered again: 4 of 10 written
    // leaves 6. An interrupted call is simply repeated.
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(osError("write", path, errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status openAndWrite(const std::string& path, std::string_view bytes, int flags, int mode, bool privateToUser) {
  int fd = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return fail(osError("open", path, errno));
  // The mode given to open applies only to a newly created file, so an existing one is tightened
  // here, before any bytes go in.
  if (privateToUser && ::fchmod(fd, 0600) != 0) {
    // Saved because close may overwrite errno.
    int err = errno;
    ::close(fd);
    return fail(osError("chmod", path, err));
  }
  auto written = writeFd(fd, path, bytes);
  // The first failure wins: a close error is reported only when the writing succeeded.
  if (::close(fd) != 0 && written) return fail(osError("close", path, errno));
  return written;
}

}  // namespace

Result<std::string> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(osError("open", path, errno));
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return fail(osError("read", path, errno));
  return ss.str();
}

Status writeAll(const std::string& path, std::string_view bytes, int mode, bool privateToUser) {
  return openAndWrite(path, bytes, O_TRUNC, mode, privateToUser);
}

Status append(const std::string& path, std::string_view bytes, int mode) {
  return openAndWrite(path, bytes, O_APPEND, mode, false);
}

std::FILE* openFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

}  // namespace mireval::file_io
