/*
 * Removes the files still held on destruction and ignores failures, since a held file may never
 * have been written.
 */
#include "materials/temp_files.hpp"

#include <filesystem>
#include <utility>

#include "base/utf8_path.hpp"

namespace mireval::materials {

TempFiles::~TempFiles() {
  for (const auto& path : paths_) {
    std::error_code ignored;
    std::filesystem::remove(utf8_path::pathOf(path), ignored);
  }
}

// Leaves paths_ empty, so the destructor then removes nothing.
std::vector<std::string> TempFiles::release() {
  return std::exchange(paths_, {});
}

}  // namespace mireval::materials
