// The page's files as embedded into the executable (generated at build time from the built front end),
// and what both page-serving shells need to serve them: the lookup, whether a client takes the gzip copy,
// and how long it may keep a file.
#pragma once

#include <span>
#include <string_view>

namespace mireval::shell {

struct PageFile {
  std::string_view path;         // "/index.html", "/assets/index.js", …
  std::string_view contentType;  // "text/html; charset=utf-8", …
  std::string_view data;         // the file itself
  // The file gzipped at build time (text files, where it is smaller); empty otherwise. A client that
  // takes gzip is sent this; one that does not (the desktop window's scheme handler) gets `data`.
  std::string_view gzip{};
};

// Defined by the generated source of the mireval_page library; static storage, never fails.
std::span<const PageFile> embeddedPage();

// The file a request path names: the query and fragment are ignored and "/" is the entry index.html.
// nullptr when the page has no such file.
const PageFile* findPageFile(std::span<const PageFile> files, std::string_view target);

// Whether an Accept-Encoding value admits gzip ("gzip" or "*" with a non-zero q; names in any case).
bool acceptsGzip(std::string_view acceptEncoding);

// The Cache-Control value for a file: a name with a content hash ("/assets/Name-Bx3kd9Az.js") never
// changes, so it may be kept for a year; anything else is checked again each time.
std::string_view cacheControlFor(std::string_view path);

}  // namespace mireval::shell
