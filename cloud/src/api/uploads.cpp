/*
 * Hands out short-lived upload tokens and takes in the files sent with them. issueToken stores a
 * digest of the token together with the account and upload type, and receive finds those again
 * from the request's token header, so the upload itself names neither. An accepted file is written
 * under the data folder, recorded in uploads and answered with its URL. UploadFaults sits between
 * the two steps and can make a set number of uploads fail on request.
 */
#include "api/uploads.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "base/crypto.hpp"
#include "base/file_io.hpp"
#include "base/log.hpp"
#include "server/multipart.hpp"
#include "store/records.hpp"
#include "store/secrets.hpp"

namespace mireval::cloud {
namespace {

// A token issued at second 1000 expires at 4600 and is still accepted in that second, because
// receive tests expires >= now.
constexpr int64_t kUploadTokenSeconds = 3600;

// Uploads answer with their own JSON shape instead of an Envelope. The url key is present in
// failures too, as an empty text.
HttpResponse uploadAnswer(int httpStatus, const std::string& status, const std::string& message,
                          const std::string& url = {}) {
  json::OrderedJson j;
  j["status"] = status;
  j["message"] = message;
  j["url"] = url;
  return HttpResponse{.status = httpStatus, .body = j.dump()};
}

// The client's file name reduced to a safe single component.
std::string safeFileName(const std::string& name) {
  std::string base = std::filesystem::path(name).filename().string();
  std::string out;
  // Each byte outside the allowed set becomes an underscore: "my clip(1).mp4" turns into
  // "my_clip_1_.mp4". The cast matters because isalnum is undefined for negative char values.
  for (char c : base)
    out += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') ? c : '_';
  // Names that are empty or only dots, such as "..", would not name a file, so a fixed name
  // replaces them.
  if (out.empty() || out.find_first_not_of('.') == std::string::npos) out = "file";
  return out;
}

Envelope issueToken(Services& s, const ApiCall& call) {
  int64_t type = call.get<int64_t>("upload_type");
  if (type != 1 && type != 2) return envelope::failed("上传类型错误");
  if (call.get<int64_t>("file_size") < 0) return envelope::failed("文件大小错误");
  std::string token = secrets::newToken();
  // Expired tokens are cleared whenever a new one is issued, which keeps the table from growing
  // without a separate job.
  s.db.execute("DELETE FROM upload_tokens WHERE expires < ?", {nowUnix()});
  s.db.execute("INSERT INTO upload_tokens (token_hash, userid, upload_type, expires) VALUES (?, ?, ?, ?)",
               {secrets::digest(token), call.caller.accountId, type, nowUnix() + kUploadTokenSeconds});
  json::OrderedJson data;
  data["server_id"] = s.settings.uploadServerId;
  data["server_url"] = s.publicUrl;
  data["token"] = token;
  return envelope::withData(std::move(data));
}

HttpResponse receive(Services& s, UploadFaults& faults, const HttpRequest& request) {
  auto tokens = s.db.query("SELECT userid, upload_type FROM upload_tokens WHERE token_hash = ? AND expires >= ?",
                           {secrets::digest(request.header("token").value_or("")), nowUnix()});
  if (tokens.empty()) return uploadAnswer(401, "error", "上传令牌无效");
  // Taken after the token check, so a request with an invalid token does not use up an armed
  // failure.
  if (auto fault = faults.take()) {
    log::info("按测试要求让上传失败 (HTTP {})", fault->httpStatus);
    return uploadAnswer(fault->httpStatus, "error", "模拟上传失败");
  }
  auto parts = parseMultipart(request.header("content-type").value_or(""), request.body);
  if (!parts) return uploadAnswer(400, "error", "表单格式错误: " + parts.error().message());
  auto file = std::ranges::find_if(*parts, [](const MultipartPart& p) { return p.name == "file"; });
  if (file == parts->end()) return uploadAnswer(400, "error", "缺少文件字段file");
  if (file->body.empty()) return uploadAnswer(400, "error", "文件为空");

  // The random prefix keeps two uploads of the same name from overwriting each other.
  std::string storedName = crypto::uuidV4() + "_" + safeFileName(file->fileName);
  auto folder = std::filesystem::path(s.settings.dataDir) / "uploads";
  std::error_code ec;
  // An error here is not examined; if the folder is missing, the write below fails and is answered
  // with 500.
  std::filesystem::create_directories(folder, ec);
  std::string storedPath = (folder / storedName).string();
  if (auto written = file_io::writeAll(storedPath, file->body); !written) {
    log::info("保存上传文件失败: {}", written.error().message());
    return uploadAnswer(500, "error", "保存文件失败");
  }
  std::string url = s.publicUrl + "/files/" + storedName;
  // Recorded only after the file is on disk, so a failed write leaves no row. file_name keeps the
  // client's original name, unlike the stored path.
  s.db.insert(
      "INSERT INTO uploads (userid, upload_type, file_name, stored_path, url, size, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      {tokens[0].integer("userid"), tokens[0].integer("upload_type"), file->fileName, storedPath, url,
       static_cast<int64_t>(file->body.size()), nowText()});
  return uploadAnswer(200, "success", "上传成功", url);
}

}  // namespace

void UploadFaults::arm(int count, int httpStatus) {
  std::lock_guard lock{mutex_};
  // Arming replaces what was left of an earlier call, and a negative count disarms. After arm(2,
  // 503) the next two uploads with a valid token get 503 and the third is stored.
  remaining_ = std::max(0, count);
  httpStatus_ = httpStatus;
}

std::optional<UploadFaults::Fault> UploadFaults::take() {
  std::lock_guard lock{mutex_};
  if (remaining_ <= 0) return std::nullopt;
  --remaining_;
  return Fault{httpStatus_};
}

void registerUploads(Router& router, Services& s, UploadFaults& faults) {
  static constexpr AreaRoute routes[] = {{"/aigc/file/gettoken", issueToken}};
  addRoutes(router, s, routes);
  // The handler captures both objects by reference, so they must outlive the router.
  router.raw("POST", "/api/file/upload", [&s, &faults](const HttpRequest& r) { return receive(s, faults, r); });
}

}  // namespace mireval::cloud
