/*
 * Sends a batch of local files to an upload server and collects a reference for each. uploadFile
 * checks the whole batch, then runs uploadOne for the files side by side; each run gets a token
 * and passes the file to uploadFileToServer, which decodes the answer that doRequestWithFile
 * brings back. Token requests and transfers have separate rounds of retries, so a repeated
 * transfer reuses its token. Progress flows the other way, from the transfer's callback through a
 * per-file share into one tally, whose lock puts the reports in order.
 */
#include "materials/upload_client.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>

#include "base/bounded_parallel.hpp"
#include "base/file_io.hpp"
#include "base/http_client.hpp"
#include "base/log.hpp"
#include "base/utf8_path.hpp"

namespace fs = std::filesystem;

namespace mireval::materials {
namespace {

// Runs `attempt` up to kUploadAttempts times with the retry waits between; `onFailure` hears of every
// failed attempt (numbered from 1). A cancellation is never retried.
template <class T, class Attempt, class OnFailure>
Result<T> withRetries(const ContextPtr& context, Attempt attempt, OnFailure onFailure) {
  // With three attempts the waits are 1 s after the first failure and 2 s after the second. The
  // third failure returns before the wait, so kRetryWaits needs kUploadAttempts - 1 entries;
  // raising the attempts alone would read past its end.
  for (int n = 1;; ++n) {
    Result<T> result = attempt();
    if (result || errors::isCanceled(result.error())) return result;
    onFailure(n, result.error());
    if (n == kUploadAttempts) return result;
    // True from sleepFor is taken as a cancellation during the wait, and it replaces the attempt's
    // own error.
    if (context->sleepFor(kRetryWaits[n - 1])) return fail(errors::canceled());
  }
}

// The first error in the order they happened, among uploads running side by side.
class FirstError {
 public:
  void offer(const Error& e) {
    std::lock_guard lock{mutex_};
    if (!first_) first_ = e;
  }
  std::optional<Error> get() const {
    std::lock_guard lock{mutex_};
    return first_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<Error> first_;
};

// The bytes sent of the files of one call, each counted by the share of its current attempt (a retry
// starts its file again).
class SentTally {
 public:
  SentTally(const std::vector<std::string>& files, UploadProgress progress) : progress_{std::move(progress)} {
    for (const auto& f : files) {
      std::error_code ignored;
      const auto size = fs::file_size(utf8_path::pathOf(f), ignored);
      // A size that cannot be read counts as 0 here; uploadOne asks for it again and reports the
      // failure.
      sizes_.push_back(ignored ? 0 : static_cast<int64_t>(size));
    }
    sent_.assign(files.size(), 0);
    total_ = std::accumulate(sizes_.begin(), sizes_.end(), int64_t{0});
  }

  // The callback points back into this tally, which must therefore outlive the transfers. Without
  // a progress function the result is an empty SentShare, which doRequestWithFile tests before
  // calling.
  SentShare forFile(std::size_t index) {
    if (!progress_) return {};
    return [this, index](double share) {
      std::lock_guard lock{mutex_};
      sent_[index] = static_cast<int64_t>(share * static_cast<double>(sizes_[index]));
      const auto now = std::accumulate(sent_.begin(), sent_.end(), int64_t{0});
      // A retry sets its file back, which lowers the sum. With 900 bytes told and the sum fallen
      // to 600, nothing is said until it passes 900 again, so the page never sees progress run
      // backwards.
      if (now <= told_) return;
      told_ = now;
      progress_(now, total_);
    };
  }

 private:
  UploadProgress progress_;
  std::mutex mutex_;
  std::vector<int64_t> sizes_;
  std::vector<int64_t> sent_;
  int64_t total_{0};
  int64_t told_{0};
};

// Runs before a token is requested, so one missing, unreadable or empty file fails the batch with
// nothing sent. The file is opened as well as measured, because a file can have a size and still
// refuse reading. The index in the messages counts from 0.
Status checkBeforeUpload(const std::vector<std::string>& files) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::error_code ec;
    auto size = fs::file_size(utf8_path::pathOf(files[i]), ec);
    if (ec) {
      // fmt fills only the {}; the %v stays in the text as the place where errors::wrap puts the
      // cause.
      return fail(errors::wrap(fmt::format("文件[{}]不存在或无法访问: %v", i),
                               errors::format("stat {}: {}", files[i], ec.message())));
    }
    std::unique_ptr<std::FILE, decltype(&std::fclose)> readable{file_io::openFile(files[i], "rb"), &std::fclose};
    if (!readable) {
      return fail(errors::wrap(fmt::format("文件[{}]不存在或无法访问: %v", i),
                               errors::format("open {}: {}", files[i], std::strerror(errno))));
    }
    if (size == 0) return fail(errors::format("文件[{}]为空: {}", i, files[i]));
  }
  return {};
}

}  // namespace

void from_json(const json::Json& j, FileUploadResponse& r) {
  json::field(j, "status", r.status);
  json::field(j, "message", r.message);
  json::field(j, "url", r.url);
}

UploadClient::UploadClient(TokenSource tokens, UploadLimits limits) : tokens_{std::move(tokens)}, limits_{limits} {}

Result<std::vector<cloud_client::FilesData>> UploadClient::uploadFile(const ContextPtr& context,
                                                                      const std::vector<std::string>& files,
                                                                      int uploadType,
                                                                      const UploadProgress& progress) const {
  if (auto checked = checkBeforeUpload(files); !checked) return fail(checked.error());
  SentTally tally{files, progress};
  // Sized in advance so that threads write to separate elements without a lock or a reallocation,
  // and the results follow the input order whichever upload ends first.
  std::vector<cloud_client::FilesData> uploaded(files.size());
  FirstError firstError;
  std::vector<std::size_t> indices(files.size());
  std::iota(indices.begin(), indices.end(), std::size_t{0});
  parallel::forEachBounded(indices, kParallelUploads, [&](std::size_t i) {
    auto one = uploadOne(context, i, files[i], uploadType, tally.forFile(i));
    if (one) {
      uploaded[i] = std::move(*one);
    } else {
      // A failure is only noted here and does not stop the other files; it is returned after the
      // loop.
      firstError.offer(one.error());
    }
  });
  if (auto error = firstError.get()) return fail(*error);
  log::info("所有文件上传完成，共 {} 个文件", files.size());
  return uploaded;
}

Result<cloud_client::FilesData> UploadClient::uploadOne(const ContextPtr& context, std::size_t index,
                                                        const std::string& path, int uploadType,
                                                        const SentShare& sent) const {
  // Measured again because the file may have waited for a free upload slot since the batch check,
  // and the token request needs its present size.
  std::error_code ec;
  auto size = fs::file_size(utf8_path::pathOf(path), ec);
  if (ec == std::errc::no_such_file_or_directory) return fail(errors::format("文件在上传前已被删除: {}", path));
  if (ec) return fail(errors::wrap("获取文件信息失败: %v", errors::format("stat {}: {}", path, ec.message())));

  cloud_client::UploadTokenRequest request{.upload_type = uploadType,
                                           .file_name = utf8_path::textOf(utf8_path::pathOf(path).filename()),
                                           .file_size = static_cast<int64_t>(size)};
  auto token = withRetries<cloud_client::TokenData>(
      context, [&] { return tokens_(request); },
      [&](int attempt, const Error& e) { log::info("文件[{}]获取上传令牌失败(重试 {}/3): {}", index, attempt, e); });
  if (!token) return fail(token.error());
  // This check lies outside withRetries, so an answer with blank fields fails the file at once
  // instead of being asked for again.
  if (token->server_url.empty() || token->token.empty()) return fail(errors::make("初始化上传功能失败"));

  auto url = withRetries<std::string>(
      context, [&] { return uploadFileToServer(context, token->server_url, token->token, path, sent); },
      [&](int attempt, const Error& e) { log::info("文件[{}]上传失败(重试 {}/3): {}", index, attempt, e); });
  if (!url) {
    // A cancellation is passed on as it came, without the upload-failed text. The two methods
    // below do the same, which lets withRetries recognise it and stop.
    if (errors::isCanceled(url.error())) return fail(url.error());
    return fail(errors::wrap(fmt::format("文件[{}]上传失败: %w", index), url.error()));
  }
  // The id comes from the token's answer and the url from the upload server's.
  return cloud_client::FilesData{.id = token->server_id, .url = std::move(*url)};
}

Result<std::string> UploadClient::uploadFileToServer(const ContextPtr& context, const std::string& serverUrl,
                                                     const std::string& token, const std::string& path,
                                                     const SentShare& sent) const {
  auto body = doRequestWithFile(context, serverUrl, token, path, sent);
  if (!body) {
    if (errors::isCanceled(body.error())) return fail(body.error());
    return fail(errors::wrap("发送请求失败: %v", body.error()));
  }
  auto answer = json::decode<FileUploadResponse>(*body);
  if (!answer) return fail(errors::wrap("解析响应失败: %v", answer.error()));
  // A 200 exchange can still carry a refusal in its JSON. Returned as an error, it counts as a
  // failed attempt and is retried by uploadOne.
  if (answer->status != "success") return fail(errors::make(answer->message));
  return std::move(answer->url);
}

Result<std::string> UploadClient::doRequestWithFile(const ContextPtr& context, const std::string& serverUrl,
                                                    const std::string& token, const std::string& path,
                                                    const SentShare& sentShare) const {
  {
    // Opened only to report the system's reason when the file cannot be read; the inner block
    // closes it again before the request streams the file by its path.
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file{file_io::openFile(path, "rb"), &std::fclose};
    if (!file) {
      return fail(errors::wrap("打开文件失败: %w", errors::format("open {}: {}", path, std::strerror(errno))));
    }
  }
  http::Request request;
  request.method = "POST";
  request.url = serverUrl + "/api/file/upload";
  request.headers = {{"Token", token}, {"Accept", "application/json"}, {"User-Agent", kUploadClientId}};
  // The file is streamed from disk rather than held in memory: pieces and sound tracks can be large.
  request.multipart = {http::MultipartPart{.name = "file",
                                           .filePath = path,
                                           .fileName = utf8_path::textOf(utf8_path::pathOf(path).filename()),
                                           .contentType = "application/octet-stream"}};
  request.timeout = limits_.request;
  request.context = context;
  // The answer must have ended within limits_.answer of the last byte sent.
  std::optional<std::chrono::steady_clock::time_point> sentAt;
  bool answerLate = false;
  // The answer limit relies on this callback still being called after all bytes are out. The first
  // call with sent equal to total starts the clock; with a 30 s limit, a call 31 s later sets
  // answerLate and returns false to stop the transfer. The locals are captured by reference, so
  // they must live until http::perform returns.
  request.onUploadProgress = [&, limit = limits_.answer](int64_t sent, int64_t total) {
    if (sentShare) sentShare(static_cast<double>(sent) / static_cast<double>(total));
    if (sent < total) return true;
    auto now = std::chrono::steady_clock::now();
    if (!sentAt) sentAt = now;
    answerLate = now - *sentAt >= limit;
    return !answerLate;
  };
  auto response = http::perform(request);
  if (!response) {
    if (errors::isCanceled(response.error())) return fail(response.error());
    // Separates a stop made by the callback from other transfer errors, so the message can name
    // the wait, 30000 ms by default.
    if (answerLate) {
      return fail(errors::wrap("执行请求失败: %w", errors::format("POST \"{}\": 上传服务器{}毫秒内没有应答",
                                                                  request.url, limits_.answer.count())));
    }
    return fail(errors::wrap("执行请求失败: %w", response.error()));
  }
  if (response->status != 200) {
    return fail(errors::format("API请求失败，状态码: {}, 响应: {}", response->status, response->body));
  }
  return std::move(response->body);
}

}  // namespace mireval::materials
