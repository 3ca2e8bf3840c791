/*
 * A writer gets a scratch path from create, fills it and calls commit, which renames it over the
 * final path. Without a successful commit the destructor deletes the scratch file. The final name
 * is therefore replaced only by a rename, even when the two paths lie on different file systems.
 */
#include "media/pending_output.hpp"

#include <filesystem>

#include "base/utf8_path.hpp"
#include "config/paths.hpp"

namespace mireval::media {
namespace {

namespace fs = std::filesystem;

Status moveAcrossFileSystems(const fs::path& from, const fs::path& to) {
  fs::path hidden = to.parent_path() / utf8_path::pathOf("." + utf8_path::textOf(to.filename()) + ".writing");
  std::error_code ec;
  fs::copy_file(from, hidden, fs::copy_options::overwrite_existing, ec);
  // The hidden copy sits in the destination's directory, so this rename stays within one file
  // system and shows no half-copied file.
  if (!ec) fs::rename(hidden, to, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(hidden, ignored);
    return fail(errors::format("move {}: {}", utf8_path::textOf(to), ec.message()));
  }
  fs::remove(from, ec);
  return {};
}

}  // namespace

Result<PendingOutput> PendingOutput::create(const std::string& finalPath) {
  std::string name = config::MD5(finalPath) + "_writing" + utf8_path::textOf(utf8_path::pathOf(finalPath).extension());
  auto scratch = config::GetOutputDir(config::kTemp, "video", name);
  if (!scratch) return fail(scratch.error());
  return PendingOutput{*scratch, finalPath};
}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : scratch_{std::move(other.scratch_)}, final_{std::move(other.final_)}, committed_{other.committed_} {
  // A moved-from string may keep its text; clearing it stops the old owner's destructor from
  // deleting the file the new owner holds.
  other.scratch_.clear();
}

PendingOutput::~PendingOutput() {
  if (committed_ || scratch_.empty()) return;
  std::error_code ignored;
  fs::remove(utf8_path::pathOf(scratch_), ignored);
}

Status PendingOutput::commit() {
  std::error_code ec;
  const fs::path scratch = utf8_path::pathOf(scratch_), destination = utf8_path::pathOf(final_);
  if (!fs::is_regular_file(scratch, ec)) return fail(errors::format("no output was written to {}", scratch_));
  fs::rename(scratch, destination, ec);
  // A rename cannot cross file systems, so this one error leads to a copy instead of a failure.
  if (ec == std::errc::cross_device_link) {
    if (auto moved = moveAcrossFileSystems(scratch, destination); !moved) return moved;
  } else if (ec) {
    return fail(errors::format("move {}: {}", final_, ec.message()));
  }
  committed_ = true;
  return {};
}

}  // namespace mireval::media
