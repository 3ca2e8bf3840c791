/*
 * The destructor deletes each added path, passing over files that are missing or cannot be
 * removed.
 */
#include "media/scratch_files.hpp"

#include <filesystem>

#include "base/utf8_path.hpp"

namespace mireval::media {

ScratchFiles::~ScratchFiles() {
  for (const auto& path : paths_) {
    std::error_code ignored;
    std::filesystem::remove(utf8_path::pathOf(path), ignored);
  }
}

}  // namespace mireval::media
