/*
 * Opens a file once and answers everything else from that one descriptor: open() takes size and
 * time from it, read() fetches bytes at an offset, and descriptor() lends it for zero-copy
 * sending. Handle owns it and closes it when the FileSource goes.
 */
#include "resource/file_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mireval::resource {

struct FileSource::Handle {
  int fd{-1};
  ~Handle() {
    if (fd >= 0) ::close(fd);
  }
};

FileSource::FileSource(std::unique_ptr<Handle> handle) : handle_{std::move(handle)} {}
FileSource::~FileSource() = default;

Result<std::shared_ptr<FileSource>> FileSource::open(const std::filesystem::path& path) {
  auto handle = std::make_unique<Handle>();
  handle->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle->fd < 0) return fail(errors::format("open {}: {}", path.string(), std::strerror(errno)));
  // Size and time of the file actually opened: the path may be replaced at any moment.
  struct stat info {};
  // On failure the local handle goes out of scope and closes the descriptor.
  if (::fstat(handle->fd, &info) != 0) return fail(errors::format("stat {}: {}", path.string(), std::strerror(errno)));
  std::shared_ptr<FileSource> source{new FileSource(std::move(handle))};
  source->size_ = static_cast<uint64_t>(info.st_size);
  source->modified_ = std::chrono::sys_seconds{std::chrono::seconds{info.st_mtim.tv_sec}};
  return source;
}

// pread takes the offset itself and leaves the descriptor's position alone. A call interrupted by
// a signal is repeated; fewer than n bytes may come back.
Result<std::size_t> FileSource::read(uint64_t offset, char* out, std::size_t n) {
  for (;;) {
    auto got = ::pread(handle_->fd, out, n, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return fail(errors::format("read failed: {}", std::strerror(errno)));
  }
}

int FileSource::descriptor() const {
  return handle_->fd;
}

}  // namespace mireval::resource
