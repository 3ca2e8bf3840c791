/*
 * A small blocking HTTP client for the tests, built on libcurl. Each public function prepares a
 * handle with its own headers and body, then perform runs it and gathers status, content type and
 * body. Smart pointers free the handle, header list and form, and they live until perform has
 * returned because libcurl reads the lists and the body during the transfer.
 */
#include "http_client.hpp"

#include <curl/curl.h>

#include <memory>

namespace mireval::devcloud::test {
namespace {

// libcurl may call this several times for one answer, so the bytes are appended. Returning any
// other count than it was given would abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// Runs a prepared handle and gathers the answer.
HttpResult perform(CURL* curl, const std::string& url) {
  HttpResult result;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  // The "*" turns off proxies for every host, including those set in the environment, so requests
  // go straight to the test server.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  // Without a completed transfer the status keeps its initial value, though the body may already
  // hold some bytes.
  if (curl_easy_perform(curl) != CURLE_OK) return result;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  char* type = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
  // The pointer belongs to the handle and is null when the answer had no such header, so the text
  // is copied here.
  if (type) result.contentType = type;
  return result;
}

}  // namespace

HttpResult httpGet(const std::string& url) {
  std::unique_ptr<CURL, CurlDeleter> curl{curl_easy_init()};
  return perform(curl.get(), url);
}

HttpResult httpPost(const std::string& url, const std::string& body, const std::string& token) {
  std::unique_ptr<CURL, CurlDeleter> curl{curl_easy_init()};
  std::unique_ptr<curl_slist, ListDeleter> headers{
      curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8")};
  // Appending returns the head of the same list, so ownership is released first and then taken
  // back; otherwise reset would free the list still in use.
  headers.reset(curl_slist_append(headers.release(), ("Authorization: " + token).c_str()));
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  // libcurl keeps this pointer without copying. The explicit size lets a body contain zero bytes.
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  return perform(curl.get(), url);
}

HttpResult httpUpload(const std::string& url, const std::string& uploadToken, const std::string& fileName,
                      const std::string& bytes) {
  std::unique_ptr<CURL, CurlDeleter> curl{curl_easy_init()};
  std::unique_ptr<curl_mime, MimeDeleter> mime{curl_mime_init(curl.get())};
  curl_mimepart* part = curl_mime_addpart(mime.get());
  curl_mime_name(part, "file");
  curl_mime_filename(part, fileName.c_str());
  curl_mime_data(part, bytes.data(), bytes.size());
  // No Content-Type is set here, because libcurl writes the multipart one with its boundary
  // itself.
  std::unique_ptr<curl_slist, ListDeleter> headers{curl_slist_append(nullptr, ("Token: " + uploadToken).c_str())};
  headers.reset(curl_slist_append(headers.release(), "Accept: application/json"));
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl.get(), CURLOPT_MIMEPOST, mime.get());
  return perform(curl.get(), url);
}

}  // namespace mireval::devcloud::test
