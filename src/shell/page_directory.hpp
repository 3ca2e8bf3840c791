// A page read from a folder of built front-end files instead of the executable, so that a front-end
// developer (or an end-to-end run of a page under work) can use an already built Mireval in browser mode.
// Chosen only by the explicit development switch MIREVAL_PAGE_DIR; a normal run serves the embedded page.
#pragma once

#include <span>
#include <string>

#include "base/result.hpp"
#include "shell/page_files.hpp"

namespace mireval::shell {

inline constexpr const char* kPageDirectoryVariable = "MIREVAL_PAGE_DIR";

// Every regular file under `folder` (read once, kept for the life of the process), named by its path
// relative to the folder with a leading "/". Fails when the folder has no index.html.
Result<std::span<const PageFile>> loadPageDirectory(const std::string& folder);

}  // namespace mireval::shell
