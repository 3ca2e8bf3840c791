// Voice cloning through the cloud: a recording of 8 to 20 seconds is sent as Base64 to
// "/aigc/voice/clone", whose envelope reports success with status 200 (not 2). Thread-safe; blocks for
// the probe and the exchange.
#pragma once

#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "cloud_client/http_api.hpp"

namespace mireval::materials {

inline constexpr double kMinCloneSeconds = 8;
inline constexpr double kMaxCloneSeconds = 20;
inline constexpr int kCloneSuccess = 200;

class VoiceCloning {
 public:
  // `api` must outlive this object.
  explicit VoiceCloning(cloud_client::HttpApi& api) : api_{api} {}

  // The clone record the cloud answers, handed on unchanged (key order kept). Fails with
  // "音频文件路径不能为空", "音色名称不能为空", "获取音频时长失败: …", "音频时长%.1f秒，必须在8-20秒之间",
  // "读取音频文件失败: …", "调用克隆接口失败", "调用克隆接口失败: <msg>", "克隆接口响应缺少data字段" or
  // "解析克隆接口data字段失败: …".
  Result<json::OrderedJson> CloneVoice(const std::string& path, const std::string& name);

 private:
  cloud_client::HttpApi& api_;
};

}  // namespace mireval::materials
