#include "resource/router.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

#include <fmt/format.h>

#include "base/log.hpp"
#include "resource/file_response.hpp"
#include "resource/narrate_request.hpp"
#include "resource/run_key.hpp"
#include "resource/url_decode.hpp"
#include "base/text.hpp"
#include "base/utf8_path.hpp"

namespace mireval::resource {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKeyMissing = "拒绝访问: 请求没有带上本次运行的访问密钥";

Reply notFound() {
  Reply r;
  r.status = 404;
  r.setHeader("Content-Type", "text/plain; charset=utf-8");
  r.setText("404 page not found");
  return r;
}

Reply fileError(int status, const std::string& message, const std::optional<std::string>& path = std::nullopt) {
  json::Json body{{"error", message}};
  if (path) body["path"] = *path;
  return jsonReply(status, body);
}

Reply callbackAnswer(int httpStatus, int status, const std::string& msg) {
  return jsonReply(httpStatus, json::Json{{"msg", msg}, {"status", status}});
}

bool isJsonContentType(const std::optional<std::string>& value) {
  if (!value) return false;
  std::string type = text::asciiLower(value->substr(0, value->find(';')));
  type.erase(std::remove_if(type.begin(), type.end(), [](char c) { return c == ' ' || c == '\t'; }), type.end());
  return type == "application/json";
}

bool hasParentStep(const fs::path& relative) {
  return std::any_of(relative.begin(), relative.end(), [](const fs::path& part) { return part == ".."; });
}

Reply openAndServe(const Request& request, const fs::path& path) {
  auto file = FileSource::open(path);
  if (!file) {
    log::info("打开文件失败: {}", file.error().message());
    return fileError(500, "服务器内部错误");
  }
  return serveFile(request, *file, utf8_path::textOf(path.filename()));
}

}  // namespace

Router::Router(uint16_t port, fs::path publicDir, std::string key, NarrateCallback onNarrate,
               BackgroundRunner background)
    : port_{port},
      publicDir_{std::move(publicDir)},
      key_{std::move(key)},
      onNarrate_{std::move(onNarrate)},
      background_{std::move(background)} {}

Reply Router::handle(const Request& request) const {
  try {
    return route(request);
  } catch (const std::exception& e) {
    log::info("[Recovery] 处理请求 {} {} 时出错: {}", request.method, request.path(), e.what());
  } catch (...) {
    log::info("[Recovery] 处理请求 {} {} 时出错", request.method, request.path());
  }
  return emptyReply(500);
}

Reply Router::route(const Request& request) const {
  // The server hands out any readable file, so only the page on this machine may reach it: a request
  // naming another host is how a foreign web site would get in through DNS rebinding.
  if (!hostIsOurs(request)) return fileError(403, "拒绝访问: 请求的主机不是本机资源服务");
  auto path = request.path();
  bool read = request.method == "GET" || request.method == "HEAD";
  // Every other process and user on this machine can forge Host and Origin; only our page and our
  // children know this run's key.
  if (!presentsKey(key_, request.query(), request.header(kRunKeyHeader), request.header("Cookie"))) {
    if (path == "/callback/narrate") return callbackAnswer(403, 1, kKeyMissing);
    return fileError(403, kKeyMissing);
  }
  if (path == "/file" && read) return getFile(request);
  if (path.starts_with("/public/") && read) return getPublic(request);
  if (path == "/callback/narrate" && request.method == "POST") return narrateCallback(request);
  return notFound();
}

bool Router::hostIsOurs(const Request& request) const {
  if (request.headerCount("Host") != 1) return false;
  std::string host = text::asciiLower(*request.header("Host"));
  for (std::string_view name : {"127.0.0.1", "localhost"}) {
    if (host == fmt::format("{}:{}", name, port_)) return true;
  }
  return false;
}

bool Router::originIsOurs(const std::string& origin) const {
  std::string o = text::asciiLower(origin);
  return o == fmt::format("http://127.0.0.1:{}", port_) || o == fmt::format("http://localhost:{}", port_);
}

Reply Router::getFile(const Request& request) const {
  auto value = queryValue(request.query(), "file");
  if (!value || value->empty()) return fileError(400, "文件路径参数不能为空");
  const std::string& name = *value;
  // No file name holds a NUL: the operating system would read the path only up to it.
  if (name.find('\0') != std::string::npos) return fileError(404, "文件不存在", name);
  // The name is UTF-8 text; on Windows bytes that are not UTF-8 name no file and are answered as missing.
  fs::path path = utf8_path::pathOf(name);
  std::error_code ec;
  auto status = fs::status(path, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
        ec == std::errc::filename_too_long) {
      return fileError(404, "文件不存在", name);
    }
    log::info("获取文件信息失败: {}", ec.message());
    return fileError(500, "服务器内部错误");
  }
  if (fs::is_directory(status)) return fileError(400, "请求的路径是目录，不是文件", name);
  // Devices and pipes have no size to serve and opening a pipe would block the server.
  if (!fs::is_regular_file(status)) return fileError(400, "请求的路径不是普通文件", name);
  return openAndServe(request, path);
}

Reply Router::getPublic(const Request& request) const {
  auto decoded = decodePath(request.path().substr(std::string_view{"/public/"}.size()));
  if (!decoded || decoded->find('\0') != std::string::npos) return notFound();
  fs::path relative = utf8_path::pathOf(*decoded).lexically_normal();
  if (relative.is_absolute() || relative.has_root_name() || hasParentStep(relative)) return notFound();
  fs::path path = publicDir_ / relative;
  std::error_code ec;
  if (fs::is_directory(path, ec)) path /= "index.html";
  if (!fs::is_regular_file(path, ec)) return notFound();
  return openAndServe(request, path);
}

Reply Router::narrateCallback(const Request& request) const {
  // Only local processes report here. A browser adds Origin to every cross-site POST and can send a
  // non-JSON content type without asking first, so both mark a forged report from a web page.
  if (auto origin = request.header("Origin"); origin && !originIsOurs(*origin)) {
    return callbackAnswer(403, 1, "拒绝来自网页的回调请求");
  }
  if (!isJsonContentType(request.header("Content-Type"))) {
    return callbackAnswer(415, 1, "回调请求内容必须是 application/json");
  }
  auto decoded = decodeNarrateRequest(request.body);
  if (!decoded) return callbackAnswer(200, 1, decoded.error().message());
  if (onNarrate_) {
    background_([callback = onNarrate_, r = std::move(*decoded)]() mutable {
      callback(r.Id, std::move(r.Status), std::move(r.Msg), std::move(r.Path));
    });
  }
  return callbackAnswer(200, 2, "ok");
}

}  // namespace mireval::resource
