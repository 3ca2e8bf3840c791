// Importing a source video into the cloud: its sound is extracted to MP3, its picture re-encoded at low
// quality in pieces of at most kPieceSeconds, every file uploaded to the upload server the cloud names,
// and the material submitted for parsing. "parseVideo" events report each step to the page.
//
// One import runs at a time in the process: ParseVideo refuses a second one while the first runs.
// ParseVideo blocks its caller for the whole import (minutes for a long film); other calls may come from
// any thread. Working files lie directly in temp/ and are all gone when an import ends, whichever way.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "base/result.hpp"
#include "cloud_client/api_records.hpp"
#include "cloud_client/http_api.hpp"
#include "events/events.hpp"
#include "materials/temp_files.hpp"
#include "materials/step_progress.hpp"
#include "materials/upload_client.hpp"

namespace mireval::materials {

inline constexpr double kMaxSourceSeconds = 7200;
inline constexpr double kPieceSeconds = 180;

// Upload types of the token request.
inline constexpr int kUploadPicture = 2;
inline constexpr int kUploadSound = 1;

// Whether an account record is held (someone logged in during this run).
using LoggedIn = std::function<bool()>;

class MaterialImport {
 public:
  // `api` and `events` must outlive the import. `appContext` ends uploads when the application ends.
  MaterialImport(cloud_client::HttpApi& api, events::Events& events, LoggedIn loggedIn, ContextPtr appContext,
                 UploadLimits limits = {});

  // The bound operation. Fails with "文件不存在", the duration probe's error, "视频时长不能超过2小时",
  // "上一条未解析完成" (no event), "用户信息不存在，请先登录", or DoParseVideo's error. `parseData` is
  // not used.
  Status ParseVideo(int64_t id, const std::string& path, const std::string& parseData);

  // The import proper under `context`: extract, compress, upload, submit.
  Status DoParseVideo(const ContextPtr& context, int64_t id, const std::string& path, double duration);

  // The MP3 of the source's sound in temp/, or nothing when it has no sound. On success the caller owns
  // the file; a failure leaves nothing behind.
  Result<std::vector<std::string>> extractAudio(const ContextPtr& context, const std::string& path);
  // The compressed pieces in temp/, in order. On success the caller owns them; a failure or a
  // cancellation (which kills the piece in progress) removes every piece written so far. `progress`
  // (may be null) hears how much of the film has been compressed.
  Result<std::vector<std::string>> compressVideo(const ContextPtr& context, const std::string& path, double duration,
                                                 StepProgress* progress = nullptr);
  // Fails with "上传文件为空" without picture files, else with what the cloud answers.
  Status SubmitParse(int64_t id, int64_t duration, const std::vector<cloud_client::FilesData>& videoFiles,
                     const std::optional<std::vector<cloud_client::FilesData>>& audioFiles);

  const UploadClient& uploads() const { return uploads_; }

 private:
  Status runImport(int64_t id, const std::string& path, double duration);
  Result<std::vector<cloud_client::FilesData>> uploadStep(const ContextPtr& context, int64_t id,
                                                          const std::vector<std::string>& files, int uploadType,
                                                          const char* step, const char* failure);
  // Tells the page how far the step `message` of material `id` has come.
  StepProgress stepProgress(int64_t id, const char* message);

  cloud_client::HttpApi& api_;
  events::Events& events_;
  LoggedIn loggedIn_;
  ContextPtr appContext_;
  UploadClient uploads_;
  std::atomic<bool> importing_{false};
};

}  // namespace mireval::materials
