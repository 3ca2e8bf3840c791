// Where POSIX descriptors are missing: a standard stream, and no zero-copy sending.
#include "base/utf8_path.hpp"
#include "resource/file_source.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace mireval::resource {

struct FileSource::Handle {
  std::filebuf buffer;
};

FileSource::FileSource(std::unique_ptr<Handle> handle) : handle_{std::move(handle)} {}
FileSource::~FileSource() = default;

Result<std::shared_ptr<FileSource>> FileSource::open(const std::filesystem::path& path) {
  auto handle = std::make_unique<Handle>();
  // A failed filebuf::open only returns null, so errno is cleared first: a value left by an
  // earlier call would otherwise be reported as the reason. If it is still 0 afterwards, EIO
  // stands in.
  errno = 0;
  if (!handle->buffer.open(path, std::ios::in | std::ios::binary)) {
    return fail(errors::format("open {}: {}", utf8_path::textOf(path), std::strerror(errno ? errno : EIO)));
  }
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec) return fail(errors::format("stat {}: {}", utf8_path::textOf(path), ec.message()));
  auto written = std::filesystem::last_write_time(path, ec);
  if (ec) return fail(errors::format("stat {}: {}", utf8_path::textOf(path), ec.message()));
  std::shared_ptr<FileSource> source{new FileSource(std::move(handle))};
  source->size_ = size;
  // The file clock may count from another epoch, so the time is converted to system time first;
  // floor then drops the fraction, 12.9 s becoming 12.
  source->modified_ = std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(written));
  return source;
}

// Each call seeks first, so the result does not depend on where the last read ended.
Result<std::size_t> FileSource::read(uint64_t offset, char* out, std::size_t n) {
  auto& buffer = handle_->buffer;
  auto pos = buffer.pubseekpos(static_cast<std::streamoff>(offset), std::ios::in);
  if (pos == std::streampos(std::streamoff(-1))) return fail(errors::make("seek failed"));
  auto got = buffer.sgetn(out, static_cast<std::streamsize>(n));
  if (got < 0) return fail(errors::make("read failed"));
  return static_cast<std::size_t>(got);
}

// The negative value makes zeroCopyStretch decline, so the body goes through PiecesBody and read()
// instead.
int FileSource::descriptor() const {
  return -1;
}

}  // namespace mireval::resource
