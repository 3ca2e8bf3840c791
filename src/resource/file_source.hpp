// A file opened for serving: size and modification time taken once at opening, from the opened file
// itself, bytes read at any offset in bounded chunks so that a huge video is never held in memory. One
// reader at a time (the reply that owns it); not thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "base/result.hpp"

namespace mireval::resource {

class FileSource {
 public:
  // Fails with the system's reason when the file cannot be opened for reading.
  static Result<std::shared_ptr<FileSource>> open(const std::filesystem::path& path);
  ~FileSource();
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  uint64_t size() const { return size_; }
  // Whole seconds, as HTTP dates carry them.
  std::chrono::sys_seconds modified() const { return modified_; }

  // Reads up to `n` bytes at `offset`; 0 means the end of the file was reached.
  Result<std::size_t> read(uint64_t offset, char* out, std::size_t n);

  // The operating system's descriptor for zero-copy sending (sendfile), or -1 where there is none; it
  // stays owned by this object.
  int descriptor() const;

 private:
  struct Handle;
  explicit FileSource(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
  uint64_t size_{0};
  std::chrono::sys_seconds modified_{};
};

}  // namespace mireval::resource
