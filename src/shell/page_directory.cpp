/*
 * Reads a folder of built page files into memory and describes them in the same PageFile form that
 * the embedded page uses. The folder is accepted only if it holds an index.html; after that it is
 * walked recursively, and the bytes and the request path of a regular file are stored as two
 * strings with a PageFile viewing them. Those strings live in a function-level static, which is
 * what lets the result be a plain span of views. A file that cannot be read fails the whole load.
 */
#include "shell/page_directory.hpp"

#include <deque>
#include <filesystem>
#include <map>
#include <vector>

#include "base/file_io.hpp"
#include "base/utf8_path.hpp"

namespace mireval::shell {
namespace {

namespace fs = std::filesystem;

// The extension is matched with its dot and in exact case, so "app.js.map" gives ".map" and
// application/json, while ".HTML" is not in the table and gets the octet-stream fallback.
std::string_view contentTypeOf(const fs::path& file) {
  static const std::map<std::string, std::string_view, std::less<>> types{{".html", "text/html; charset=utf-8"},
                                                                          {".js", "text/javascript"},
                                                                          {".mjs", "text/javascript"},
                                                                          {".css", "text/css"},
                                                                          {".json", "application/json"},
                                                                          {".map", "application/json"},
                                                                          {".txt", "text/plain"},
                                                                          {".svg", "image/svg+xml"},
                                                                          {".png", "image/png"},
                                                                          {".jpg", "image/jpeg"},
                                                                          {".jpeg", "image/jpeg"},
                                                                          {".gif", "image/gif"},
                                                                          {".webp", "image/webp"},
                                                                          {".ico", "image/x-icon"},
                                                                          {".woff2", "font/woff2"},
                                                                          {".woff", "font/woff"},
                                                                          {".ttf", "font/ttf"}};
  auto it = types.find(utf8_path::textOf(file.extension()));
  return it == types.end() ? std::string_view{"application/octet-stream"} : it->second;
}

// Owns the bytes and names the PageFile views point into; deques keep them in place as they grow.
struct LoadedPage {
  // A vector would move its strings when it grows, and short strings keep their characters inside
  // the object, so the views already handed out would dangle.
  std::deque<std::string> texts;
  std::vector<PageFile> files;
};

}  // namespace

Result<std::span<const PageFile>> loadPageDirectory(const std::string& folder) {
  // The returned span points into this object and so do the path and data views, so it has to
  // outlive the call.
  static LoadedPage page;
  std::error_code ec;
  // The error code overload does not throw: a missing or unreadable folder gives false and ends in
  // the same failure as a missing index.html.
  if (!fs::is_regular_file(utf8_path::pathOf(folder) / "index.html", ec))
    return fail(errors::format("page folder {} has no index.html", folder));
  // If the folder cannot be opened, the iterator starts at its end, the loop body does not run,
  // and ec is picked up after the loop.
  for (const auto& entry : fs::recursive_directory_iterator(utf8_path::pathOf(folder), ec)) {
    if (!entry.is_regular_file()) continue;
    auto bytes = file_io::readAll(utf8_path::textOf(entry.path()));
    if (!bytes) return fail(bytes.error());
    // For folder "dist", the file "dist/assets/a.js" becomes "/assets/a.js". The generic form has
    // forward slashes on every platform; it stays in the native character type and goes back
    // through fs::path so that textOf makes the UTF-8.
    const auto& name = page.texts.emplace_back(
        "/" + utf8_path::textOf(fs::path{
                  entry.path().lexically_relative(utf8_path::pathOf(folder)).generic_string<fs::path::value_type>()}));
    const auto& data = page.texts.emplace_back(std::move(*bytes));
    // The gzip view is left empty, so there is only the plain copy to send.
    page.files.push_back({name, contentTypeOf(entry.path()), data});
  }
  if (ec) return fail(errors::format("read page folder {}: {}", folder, ec.message()));
  return std::span<const PageFile>(page.files);
}

}  // namespace mireval::shell
