// Serves the embedded page through a custom URI scheme that WebKit treats as a secure, CORS-enabled
// origin, so the page may load media from the loopback resource server.
#pragma once

#include <span>

#include <webkit2/webkit2.h>

#include "shell/page_files.hpp"

namespace mireval::shell::gtk {

inline constexpr const char* kPageScheme = "mireval";
inline constexpr const char* kPageUrl = "mireval://app/index.html";

// `files` must outlive the web context (the embedded page is static).
void registerPageScheme(WebKitWebContext* context, std::span<const PageFile> files);

}  // namespace mireval::shell::gtk
