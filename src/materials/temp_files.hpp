// Working files an operation owns until it hands them on: every file still held is removed when the
// holder goes, on every way out (errors, cancellation, exceptions). Not thread-safe; one owner.
#pragma once

#include <string>
#include <vector>

namespace mireval::materials {

class TempFiles {
 public:
  TempFiles() = default;
  TempFiles(const TempFiles&) = delete;
  TempFiles& operator=(const TempFiles&) = delete;
  ~TempFiles();

  // Holds `path` (the file need not exist yet: a tool may be about to write it).
  void hold(std::string path) { paths_.push_back(std::move(path)); }
  // Gives up the files without removing them, in the order they were held.
  std::vector<std::string> release();

 private:
  std::vector<std::string> paths_;
};

}  // namespace mireval::materials
