// A result file written under a scratch name and moved to its real name only once it is complete, so a
// crash, a cancelled task or a full disk never leaves a truncated file that looks like a result. One
// owner, one thread; move-only.
#pragma once

#include <string>

#include "base/result.hpp"

namespace mireval::media {

class PendingOutput {
 public:
  // The scratch file is temp/video/MD5(finalPath)_writing.EXT, with the final path's extension so that a
  // tool picks the same format for it. Fails when temp/video cannot be made.
  static Result<PendingOutput> create(const std::string& finalPath);

  PendingOutput(PendingOutput&& other) noexcept;
  PendingOutput& operator=(PendingOutput&&) = delete;
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  // Removes the scratch file unless it was committed.
  ~PendingOutput();

  // Where the writer writes.
  const std::string& path() const { return scratch_; }

  // Moves the complete scratch file to the final path, replacing a file of that name. Across file
  // systems the file is first copied beside the final path under a hidden name and renamed from there.
  // Fails when the scratch file is missing (the writer wrote nothing) or cannot be moved.
  Status commit();

 private:
  PendingOutput(std::string scratch, std::string finalPath)
      : scratch_{std::move(scratch)}, final_{std::move(finalPath)} {}

  std::string scratch_;
  std::string final_;
  bool committed_{false};
};

}  // namespace mireval::media
