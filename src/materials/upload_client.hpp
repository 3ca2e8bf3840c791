// The upload client of the material import: asks the cloud for an upload token per file, sends each
// file as one multipart field "file" to the upload server the token names, and retries both steps.
// Uploads of one call run in parallel (at most kParallelUploads at once); each writes only its own
// result slot. Thread-safe: calls are independent. Every wait and transfer ends at once when the
// context is cancelled.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "cloud_client/api_records.hpp"

namespace mireval::materials {

// The upload server's JSON answer.
struct FileUploadResponse {
  std::string status;  // "success" means accepted
  std::string message;
  std::string url;  // where the server keeps the file
};
void from_json(const json::Json& j, FileUploadResponse& r);

// Asks the cloud for an upload token (HttpApi::RequestUploadToken in the program).
using TokenSource = std::function<Result<cloud_client::TokenData>(const cloud_client::UploadTokenRequest&)>;

// The limits of one upload request.
struct UploadLimits {
  std::chrono::milliseconds request{std::chrono::seconds(600)};  // the whole exchange
  std::chrono::milliseconds answer{std::chrono::seconds(30)};    // from the last byte sent to the answer's end
};

inline constexpr std::size_t kParallelUploads = 3;
inline constexpr int kUploadAttempts = 3;
// The pause after failed attempt 1 and after failed attempt 2 (of tokens and of uploads alike).
inline constexpr std::array<std::chrono::milliseconds, 2> kRetryWaits{std::chrono::seconds(1), std::chrono::seconds(2)};
// How much of one call's files has been sent: bytes sent so far (rising) and in all. Called on the
// upload threads, one call at a time.
using UploadProgress = std::function<void(int64_t sent, int64_t total)>;
// The share (0..1) of one file's request sent so far.
using SentShare = std::function<void(double share)>;

// The upload client's User-Agent.
inline constexpr const char* kUploadClientId = "Mireval-Uploader/2.2.2";

class UploadClient {
 public:
  explicit UploadClient(TokenSource tokens, UploadLimits limits = {});

  // Checks every file first ("文件[%d]不存在或无法访问: …", "文件[%d]为空: …"), then uploads them all and
  // returns their references in input order, or the first error that occurred once all have ended.
  // `progress` (may be empty) follows the bytes sent.
  Result<std::vector<cloud_client::FilesData>> uploadFile(const ContextPtr& context,
                                                          const std::vector<std::string>& files, int uploadType,
                                                          const UploadProgress& progress = {}) const;

  // One attempt: the url the server keeps the file at. Fails with "发送请求失败: …", "解析响应失败: …"
  // or the answer's own message when its status is not "success".
  Result<std::string> uploadFileToServer(const ContextPtr& context, const std::string& serverUrl,
                                         const std::string& token, const std::string& path,
                                         const SentShare& sent = {}) const;
  // The raw exchange: the body of a 200 answer; "API请求失败，状态码: %d, 响应: %s" for any other status.
  // `sent` (may be empty) follows the request's bytes on the transfer's thread.
  Result<std::string> doRequestWithFile(const ContextPtr& context, const std::string& serverUrl,
                                        const std::string& token, const std::string& path,
                                        const SentShare& sent = {}) const;

 private:
  Result<cloud_client::FilesData> uploadOne(const ContextPtr& context, std::size_t index, const std::string& path,
                                            int uploadType, const SentShare& sent) const;

  TokenSource tokens_;
  UploadLimits limits_;
};

}  // namespace mireval::materials
