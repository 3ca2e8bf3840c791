/*
 * Deletes the collected paths on destruction; the error code overload reports failures without
 * throwing.
 */
#include "media/scratch_files.hpp"

#include <filesystem>

namespace mireval::media {

ScratchFiles::~ScratchFiles() {
  for (const auto& path : paths_) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
}

}  // namespace mireval::media
