/*
 * Answers the web view's requests for the page's own scheme from files held in memory.
 * registerPageScheme stores the file list and installs serve(), which WebKit then calls for each
 * request.
 */
#include "shell/gtk/page_scheme.hpp"

#include <string>

namespace mireval::shell::gtk {
namespace {

// Gives the callback a single address to carry the span through its untyped data pointer.
struct SchemeFiles {
  std::span<const PageFile> files;
};

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* page = static_cast<const SchemeFiles*>(data);
  const PageFile* file = findPageFile(page->files, webkit_uri_scheme_request_get_path(request));
  if (file == nullptr) {
    GError* error =
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", webkit_uri_scheme_request_get_path(request));
    // Even a failed request must be finished, or the page would keep waiting for it. The error
    // remains ours to free.
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The embedded bytes are static: the stream borrows them.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(file->data.data(), static_cast<gssize>(file->data.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(file->data.size()));
  // Copied into a string so that c_str() gives WebKit terminated text.
  std::string type{file->contentType};
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  // WebKit holds its own references for as long as it reads, so both of ours are dropped.
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

void registerPageScheme(WebKitWebContext* context, std::span<const PageFile> files) {
  // WebKit keeps a pointer to this for later requests, so it must outlive the call. A second call
  // would replace the files for the same context.
  static SchemeFiles page;  // one web context per process
  page.files = files;
  webkit_web_context_register_uri_scheme(context, kPageScheme, serve, &page, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace mireval::shell::gtk
