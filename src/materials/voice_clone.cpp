/*
 * Checks a recording's length locally, posts it as Base64 and unwraps the answer, accepting only a
 * JSON object as its data.
 */
#include "materials/voice_clone.hpp"

#include "base/crypto.hpp"
#include "base/file_io.hpp"
#include "media/probe.hpp"

namespace mireval::materials {

Result<json::OrderedJson> VoiceCloning::CloneVoice(const std::string& path, const std::string& name) {
  if (path.empty()) return fail(errors::make("音频文件路径不能为空"));
  if (name.empty()) return fail(errors::make("音色名称不能为空"));
  // Measured before the file is read and encoded, so a recording of the wrong length costs neither
  // memory nor an upload.
  auto seconds = media::GetVideoDuration(path);
  if (!seconds) return fail(errors::wrap("获取音频时长失败: %v", seconds.error()));
  // Both ends are allowed, so exactly 8 and 20 pass. The message rounds to one decimal: 20.04 is
  // refused but shown as 20.0.
  if (*seconds < kMinCloneSeconds || *seconds > kMaxCloneSeconds) {
    return fail(errors::format("音频时长{:.1f}秒，必须在8-20秒之间", *seconds));
  }
  auto bytes = file_io::readAll(path);
  if (!bytes) return fail(errors::wrap("读取音频文件失败: %v", bytes.error()));

  json::OrderedJson request{{"local_path", path}, {"name", name}, {"spk_audio_base64", crypto::base64Encode(*bytes)}};
  auto answer = api_.XTPOST("/aigc/voice/clone", request);
  if (!answer) return fail(errors::make("调用克隆接口失败"));
  if (answer->status != kCloneSuccess) return fail(errors::format("调用克隆接口失败: {}", answer->msg));
  if (!answer->data || answer->data->is_null()) return fail(errors::make("克隆接口响应缺少data字段"));
  if (!answer->data->is_object()) {
    return fail(errors::format("解析克隆接口data字段失败: cannot decode {} into an object", answer->data->type_name()));
  }
  return *answer->data;
}

}  // namespace mireval::materials
