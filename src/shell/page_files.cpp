#include "shell/page_files.hpp"

#include <algorithm>

namespace mireval::shell {

const PageFile* findPageFile(std::span<const PageFile> files, std::string_view target) {
  auto path = target.substr(0, target.find_first_of("?#"));
  if (path.empty() || path == "/") path = "/index.html";
  auto it = std::ranges::find(files, path, &PageFile::path);
  return it == files.end() ? nullptr : &*it;
}

}  // namespace mireval::shell
