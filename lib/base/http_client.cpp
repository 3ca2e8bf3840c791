/*
 * Runs one HTTP exchange on a curl easy handle driven by a private multi handle, so that a blocked
 * wait can be woken for cancellation. The request is translated into curl options, then a loop
 * alternates between performing and polling until the transfer ends or is aborted. The callbacks
 * share one Transfer on the caller's stack, which collects headers and body and carries the abort
 * flag. Request data, header list and form must stay alive until the handle leaves the multi
 * handle, as curl keeps pointers to them.
 */
#include "base/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

#include "base/file_io.hpp"
#include "base/text.hpp"

namespace mireval::http {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Decides whether proxies are bypassed. A URL that cannot be parsed counts as not loopback.
bool isLoopbackUrl(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed{curl_url()};
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  char* host = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) return false;
  std::string name{host};
  curl_free(host);
  const bool loopbackV4 = name.starts_with("127.") && name.find_first_not_of("0123456789.") == std::string::npos;
  return loopbackV4 || text::equalsIgnoreCase(name, "localhost") || name == "[::1]";
}

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct SlistDeleter {
  void operator()(curl_slist* s) const { curl_slist_free_all(s); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct FileDeleter {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// State of one exchange, reached by the curl callbacks through a raw pointer. The abort flag is
// atomic because the context may set it from another thread.
struct Transfer {
  Response response;
  std::unique_ptr<std::FILE, FileDeleter> file;
  const Request* request{nullptr};
  std::atomic<bool> aborted{false};
  bool writeFailed{false};
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (t->file) {
    if (std::fwrite(data, 1, n, t->file.get()) != n) {
      t->writeFailed = true;
      // Returning less than was offered makes curl stop with a write error; the flag lets perform
      // name the file in its message.
      return 0;
    }
  } else {
    t->response.body.append(data, n);
  }
  return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line{data, size * count};
  if (line.starts_with("HTTP/")) {
    t->response.headers.clear();  // a new answer (after a redirect or 100 Continue)
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    // The value is stored without surrounding blanks and line end: "X: a \r\n" gives "a".
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
      value.remove_suffix(1);
    }
    t->response.headers.emplace_back(std::string{line.substr(0, colon)}, std::string{value});
  }
  return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  // A nonzero return makes curl abort the transfer. The upload callback is skipped while the total
  // is still 0, as in a plain GET.
  if (t->aborted) return 1;
  if (t->request->onUploadProgress && ultotal > 0 && !t->request->onUploadProgress(ulnow, ultotal)) return 1;
  return 0;
}

Result<std::unique_ptr<curl_mime, MimeDeleter>> buildMime(CURL* easy, const std::vector<MultipartPart>& parts) {
  std::unique_ptr<curl_mime, MimeDeleter> mime{curl_mime_init(easy)};
  for (const auto& p : parts) {
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_name(part, p.name.c_str());
    if (!p.filePath.empty()) {
      if (curl_mime_filedata(part, p.filePath.c_str()) != CURLE_OK) {
        return fail(errors::format("open {}: cannot read the file", p.filePath));
      }
    } else {
      curl_mime_data(part, p.data.data(), p.data.size());
    }
    // curl derives a file part's name from its path; this replaces it with fileName, even when
    // that is empty.
    if (!p.fileName.empty() || !p.filePath.empty()) curl_mime_filename(part, p.fileName.c_str());
    if (!p.contentType.empty()) curl_mime_type(part, p.contentType.c_str());
  }
  return mime;
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (text::equalsIgnoreCase(k, name)) return v;
  }
  return std::nullopt;
}

Result<Response> perform(const Request& request) {
  globalInit();
  // Checked before the download file is opened, so an already cancelled call does not truncate it.
  if (request.context) {
    if (auto e = request.context->err()) return fail(*e);
  }
  std::unique_ptr<CURL, EasyDeleter> easy{curl_easy_init()};
  std::unique_ptr<CURLM, MultiDeleter> multi{curl_multi_init()};
  if (!easy || !multi) return fail(errors::make("http: cannot create a transfer"));

  Transfer t;
  t.request = &request;
  if (!request.downloadTo.empty()) {
    t.file.reset(file_io::openFile(request.downloadTo, "wb"));
    if (!t.file) return fail(errors::format("open {}: cannot create the file", request.downloadTo));
  }

  CURL* c = easy.get();
  char errorText[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  // Keeps curl from using signals for timeouts, which would be unsafe with several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are held to the same schemes, so an answer cannot lead curl to a file: URL.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  // Progress reporting is off by default, and without this onProgress would not be called.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  if (request.timeout.count() > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  if (request.connectTimeout.count() > 0) {
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
  }
  // Our own servers (the resource server, a cloud) are reached directly, whatever proxy is set.
  if (isLoopbackUrl(request.url)) curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  // Setting the accepted encoding turns decoding on; the header itself comes from the caller's list,
  // which takes precedence over curl's own.
  if (request.decodeGzip) curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& [k, v] : request.headers) {
    // "Name;" is curl's way to send a header with an empty value.
    std::string line = v.empty() ? k + ";" : k + ": " + v;
    // The append returns the list's head, so ownership is released to the call and taken back from
    // its result.
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  }
  // A name with no value removes curl's own Expect header, so large uploads do not pause for a 100
  // Continue.
  headers.reset(curl_slist_append(headers.release(), "Expect:"));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  std::unique_ptr<curl_mime, MimeDeleter> mime;
  if (!request.multipart.empty()) {
    auto built = buildMime(c, request.multipart);
    if (!built) return fail(built.error());
    mime = std::move(*built);
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
  } else if (request.body) {
    // curl does not copy the body. The explicit size lets it contain NUL bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  }
  // Setting HTTPGET would drop a body, so a GET that has one goes to the custom-method branch,
  // which changes only the method's name.
  if (request.method == "GET" && !request.body && request.multipart.empty()) {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (request.method != "POST") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (!request.body && request.multipart.empty()) {
    // A POST without a body needs an explicit zero size, otherwise curl would try to read one from
    // its read callback.
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, 0L);
  }

  curl_multi_add_handle(multi.get(), c);
  Context::Registration abort;
  if (request.context) {
    CURLM* m = multi.get();
    // Waking the multi handle is allowed from another thread, and it ends the poll below early.
    // The callback refers to locals, so it is unregistered before they are destroyed.
    abort = request.context->onAbort([&t, m] {
      t.aborted = true;
      curl_multi_wakeup(m);
    });
  }

  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi.get(), &running);
    if (mc != CURLM_OK) {
      result = CURLE_RECV_ERROR;
      break;
    }
    // Completion is tested before the abort flag, so an exchange that has already finished keeps
    // its own result. That result comes from the message queue, not from curl_multi_perform.
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
        if (msg->msg == CURLMSG_DONE) result = msg->data.result;
      }
      break;
    }
    if (t.aborted) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
  }
  curl_multi_remove_handle(multi.get(), c);
  abort.reset();

  // Cancellation replaces only a failure; an answer that arrived whole is still returned.
  if (request.context && request.context->cancelled() && result != CURLE_OK) return fail(errors::canceled());
  if (result != CURLE_OK) {
    // The error buffer stays empty when curl has no details, and then the generic text for the
    // code is used.
    std::string detail = errorText[0] ? errorText : curl_easy_strerror(result);
    if (t.writeFailed) detail = "writing " + request.downloadTo + " failed";
    return fail(errors::format("{} \"{}\": {}", request.method, request.url, detail));
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.response.status);
  // Buffered bytes may fail to reach the file only now, and the deleter ignores fclose's result,
  // so the flush is checked here.
  if (t.file && std::fflush(t.file.get()) != 0) {
    return fail(errors::format("write {}: flush failed", request.downloadTo));
  }
  return std::move(t.response);
}

}  // namespace mireval::http
