#include "resource/file_source.hpp"

#include <cerrno>
#include <cstring>

namespace mireval::resource {

Result<std::shared_ptr<FileSource>> FileSource::open(const std::filesystem::path& path) {
  std::shared_ptr<FileSource> source{new FileSource()};
  errno = 0;
  if (!source->buffer_.open(path, std::ios::in | std::ios::binary)) {
    return fail(errors::format("open {}: {}", path.string(), std::strerror(errno ? errno : EIO)));
  }
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec) return fail(errors::format("stat {}: {}", path.string(), ec.message()));
  auto written = std::filesystem::last_write_time(path, ec);
  if (ec) return fail(errors::format("stat {}: {}", path.string(), ec.message()));
  source->size_ = size;
  source->modified_ = std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(written));
  return source;
}

Result<std::size_t> FileSource::read(uint64_t offset, char* out, std::size_t n) {
  auto pos = buffer_.pubseekpos(static_cast<std::streamoff>(offset), std::ios::in);
  if (pos == std::streampos(std::streamoff(-1))) return fail(errors::make("seek failed"));
  auto got = buffer_.sgetn(out, static_cast<std::streamsize>(n));
  if (got < 0) return fail(errors::make("read failed"));
  return static_cast<std::size_t>(got);
}

}  // namespace mireval::resource
