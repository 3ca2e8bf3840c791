// The page's files as embedded into the executable (generated at build time from the built front end),
// and the lookup both page-serving shells use.
#pragma once

#include <span>
#include <string_view>

namespace mireval::shell {

struct PageFile {
  std::string_view path;         // "/index.html", "/assets/index.js", …
  std::string_view contentType;  // "text/html; charset=utf-8", …
  std::string_view data;
};

// Defined by the generated source of the mireval_page library; static storage, never fails.
std::span<const PageFile> embeddedPage();

// The file a request path names: the query and fragment are ignored and "/" is the entry index.html.
// nullptr when the page has no such file.
const PageFile* findPageFile(std::span<const PageFile> files, std::string_view target);

}  // namespace mireval::shell
