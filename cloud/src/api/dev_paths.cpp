#include "api/dev_paths.hpp"

#include <cmath>
#include <filesystem>

#include "base/log.hpp"
#include "contract/task_status.hpp"
#include "analysis/material_analysis.hpp"
#include "store/material_store.hpp"
#include "api/notices.hpp"
#include "store/records.hpp"
#include "speech/speech.hpp"
#include "store/task_store.hpp"

namespace mireval::cloud {
namespace {

// What the creation dialog would send, so that a task made here clips without further settings.
json::Json defaultSubtitle() {
  return {{"font", ""},        {"fontsize", 60},     {"position", "lower"},
          {"positionY", 0},    {"color", "#ffffff"}, {"stroke_color", "#000000"},
          {"stroke_width", 2}, {"bg_color", ""},     {"blur", 0},
          {"blurtop", 0},      {"blurheight", 0}};
}

json::Json defaultVoiceDeploy() {
  return {{"clone_name", ""},    {"spk_audio", ""},  {"emo_audio", ""}, {"speed", "high"},
          {"pitch", "moderate"}, {"voicerate", 1.1}, {"volume", 100},   {"emotion", ""}};
}

Result<std::vector<SegmentDraft>> storyboardOf(const json::Json& body) {
  json::Json list = body.value("segments", json::Json());
  if (!list.is_array() || list.empty()) return fail(errors::make("分镜不能为空"));
  std::vector<SegmentDraft> drafts;
  for (size_t i = 0; i < list.size(); ++i) {
    SegmentDraft d;
    try {
      json::field(list[i], "narration", d.narration);
      json::field(list[i], "ost", d.ost);
      json::field(list[i], "start", d.start);
      json::field(list[i], "end", d.end);
    } catch (const json::TypeError& e) {
      return fail(errors::format("第{}段分镜参数错误: {}", i + 1, e.what()));
    }
    if (!std::isfinite(d.start) || !std::isfinite(d.end) || d.start < 0 || d.end < d.start) {
      return fail(errors::format("第{}段分镜时间错误", i + 1));
    }
    drafts.push_back(std::move(d));
  }
  return drafts;
}

/* POST /dev/narrate — body (JSON object):
 *   "path"          required: absolute path of a local video file
 *   "segments"      required: [{"start": s, "end": s, "narration": text, "ost": 0|1}, ...] in order
 *   "remarks"       optional: material name (default: the file name without extension)
 *   "videoduration" optional: the video's length in seconds (default: measured with ffprobe)
 *   "speek"         optional: the "speek" of the clipTask sent (default true)
 *   "clip"          optional: send "clipTask" at all (default true)
 *   any task-form key, optional: "target" (1), "plan" (2), "voicetype" (1), "voiceid" (111), "volume"
 *                   (100), "bgm", "bgmvolume" (30), "width", "height", "introduce", "describe", and
 *                   "subtitle" / "voicedeploy" as objects or JSON texts (defaults: the creation
 *                   dialog's defaults: position "lower", size 60, white with black outline; rate 1.1,
 *                   volume 100).
 * Answer data: {"taskid", "videoid", "segmentids": [...], "delivered": connections that got clipTask}.
 * The material is created parsed, the task GENOK with exactly these segments.
 */
Envelope narrate(Services& s, const ApiCall& call) {
  int64_t userid = call.caller.accountId;
  auto path = call.get<std::string>("path");
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return envelope::failed("视频文件不存在");
  auto storyboard = storyboardOf(call.body);
  if (!storyboard) return envelope::failed(storyboard.error().message());
  double duration = call.get<double>("videoduration");
  if (!(duration > 0)) {
    auto measured = probeDuration(path);
    if (!measured) return envelope::failed("无法读取视频时长: " + measured.error().message());
    duration = *measured;
  }
  json::Json form = call.body;
  if (!call.has("subtitle")) form["subtitle"] = defaultSubtitle();
  if (!call.has("voicedeploy")) form["voicedeploy"] = defaultVoiceDeploy();
  json::Json fields = newTaskFields(form);

  MaterialDraft material{
      .remarks = call.get<std::string>("remarks"), .path = path, .duration = duration, .parsestatus = 2, .status = 1};
  if (material.remarks.empty()) material.remarks = std::filesystem::path(path).stem().string();
  int64_t videoid = createMaterial(s.db, userid, material);
  // On request its lines and shots come from the film itself, as for a material parsed the usual way
  // (most callers only want a task to clip, and the analysis costs the machine a few seconds).
  if (call.has("analyse") && call.get<bool>("analyse")) startFactsOfFilm(s, userid, videoid);
  int64_t taskid = createTask(s.db, userid, videoid, fields);
  std::vector<int64_t> segmentIds = replaceSegments(s.db, taskid, userid, *storyboard);
  setTaskStatus(s.db, taskid, contract::wireText(contract::TaskStatus::Genok), "分镜生成完成");
  announceTask(s, userid, taskid);

  size_t delivered = 0;
  if (!call.has("clip") || call.get<bool>("clip")) {
    delivered = sendClipTask(s, userid, taskid, !call.has("speek") || call.get<bool>("speek"));
  }
  log::info("开发接口创建任务[{}]，共{}段分镜", taskid, segmentIds.size());
  json::OrderedJson data;
  data["taskid"] = taskid;
  data["videoid"] = videoid;
  data["segmentids"] = segmentIds;
  data["delivered"] = delivered;
  return envelope::withData(std::move(data));
}

Envelope push(Services& s, const ApiCall& call) {
  auto name = call.get<std::string>("type");
  if (name.empty()) return envelope::failed("消息类型不能为空");
  // Only what this cloud really pushes: the client's vocabulary is checked against the same list.
  auto type = pushTypeNamed(name);
  if (!type) return envelope::failed("未知的消息类型: " + name);
  json::OrderedJson data = json::OrderedJson::parse(call.body.value("data", json::Json()).dump());
  json::OrderedJson answer;
  answer["delivered"] = s.hub.send(call.caller.accountId, *type, data);
  return envelope::withData(std::move(answer));
}

Envelope captcha(Services& s, const ApiCall& call) {
  auto answer = captchaAnswer(s.db, call.get<std::string>("captcha_key"));
  if (!answer) return envelope::failed("验证码不存在");
  json::OrderedJson data;
  data["x"] = answer->first;
  data["y"] = answer->second;
  return envelope::withData(std::move(data));
}

Envelope notice(Services& s, const ApiCall& call) {
  auto kind = call.get<std::string>("kind");
  auto content = call.get<std::string>("content");
  if (kind != kNoticeMarquee && kind != kNoticeAlert) return envelope::failed("公告类型错误");
  if (content.empty()) return envelope::failed("公告内容不能为空");
  json::OrderedJson data;
  data["id"] = publishNotice(s, kind, content);
  return envelope::withData(std::move(data), "已发布");
}

Envelope version(Services& s, const ApiCall& call) {
  auto number = call.get<std::string>("version");
  if (number.empty()) return envelope::failed("版本号不能为空");
  std::string files = call.has("update_files") ? call.get<std::string>("update_files") : "[]";
  if (!json::Json::accept(files)) return envelope::failed("更新文件列表必须是JSON文本");
  std::string date = call.has("date") ? call.get<std::string>("date") : nowText();
  s.db.execute("INSERT INTO versions (version, date, description, update_files) VALUES (?, ?, ?, ?)",
               {number, date, call.get<std::string>("description"), files});
  return envelope::ok("已发布");
}

}  // namespace

void registerDevApi(Router& router, Services& s, UploadFaults& faults, SmsOutbox& outbox) {
  static constexpr AreaRoute routes[] = {{"/dev/narrate", narrate},
                                         {"/dev/push", push},
                                         {"/dev/captcha", captcha},
                                         {"/dev/notice", notice},
                                         {"/dev/version", version}};
  addRoutes(router, s, routes);
  router.api("/dev/smscode", [&outbox](const ApiCall& call) {
    auto code = outbox.last(call.get<std::string>("phone"), call.get<int64_t>("type"));
    if (!code) return envelope::failed("没有发送过验证码");
    json::OrderedJson data;
    data["code"] = *code;
    return envelope::withData(std::move(data));
  });
  router.api("/dev/upload/failures", [&faults](const ApiCall& call) {
    int count = call.get<int>("count");
    int status = call.has("status") ? call.get<int>("status") : 500;
    if (count < 0 || status < 200 || status > 599) return envelope::failed("参数错误");
    faults.arm(count, status);
    return envelope::ok("已设置");
  });
}

}  // namespace mireval::cloud
