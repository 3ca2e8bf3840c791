/*
 * Turns a narration task and its segments into an XML draft for the JianYing editor.
 * ExportJianYingDraft drives it: the draft is built in memory, encoded and saved to the output
 * folder, and then copied into the editor's own folder. Materials and track segments are tied
 * together by id strings, so an id written in one place must match the other. Building or saving
 * can fail the export, while the copies into the editor's folder are best effort.
 */
#include "narration/jianying_draft.hpp"

#include <pugixml.hpp>

#include <ctime>
#include <filesystem>
#include <sstream>

#include "base/file_io.hpp"
#include "base/log.hpp"
#include "base/utf8_path.hpp"
#include "config/paths.hpp"
#include "base/environment.hpp"

namespace fs = std::filesystem;

namespace mireval::narration {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Truncates towards zero, so 1.2345 s becomes 1234 ms.
int64_t ms(double seconds) {
  return static_cast<int64_t>(seconds * 1000.0);
}

// Where the operating system keeps per-user application data; the freedesktop folders stand in where the
// Windows variables are not set.
std::string localAppData() {
  if (auto v = environment::get("LOCALAPPDATA"); !v.empty()) return v;
  if (auto v = environment::get("XDG_DATA_HOME"); !v.empty()) return v;
  return environment::get("HOME").empty()
             ? std::string{}
             : utf8_path::textOf(utf8_path::pathOf(environment::get("HOME")) / ".local/share");
}

// Same fallback order as localAppData, but for the roaming folder; an empty variable counts as
// unset, and the result is empty when HOME is empty too.
std::string roamingAppData() {
  if (auto v = environment::get("APPDATA"); !v.empty()) return v;
  if (auto v = environment::get("XDG_CONFIG_HOME"); !v.empty()) return v;
  return environment::get("HOME").empty() ? std::string{}
                                          : utf8_path::textOf(utf8_path::pathOf(environment::get("HOME")) / ".config");
}

void setCanvas(JianYingDraft& d, const cloud_client::NarrateTask& task) {
  d.Name = "解说视频_" + std::to_string(task.ID);
  d.CreateTime = static_cast<int64_t>(std::time(nullptr));
  // Both sides must be positive, otherwise the draft keeps its default canvas. The ratio is the
  // unreduced pixel size, e.g. "1920:1080".
  if (task.Width > 0 && task.Height > 0) {
    d.CanvasRatio = std::to_string(task.Width) + ":" + std::to_string(task.Height);
    d.CanvasWidth = task.Width;
    d.CanvasHeight = task.Height;
  }
}

// Returns the timeline's total length in milliseconds.
int64_t addSegments(JianYingDraft& d, const cloud_client::NarrateTask& task,
                    const std::vector<cloud_client::NarrateSegment>& segments) {
  // Running position on the timeline: kept segments are laid end to end, whatever their place in
  // the source. Cuts of 10-14 s and 20-23 s start at 0 and 4000, and the total is 7000.
  int64_t t = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto& s = segments[i];
    // A segment with both times zero has no window and takes no time on the timeline. The index
    // still advances, so ids follow the position in the input list and may have gaps.
    if (s.ClipStart == 0 && s.ClipEnd == 0) continue;
    int64_t g = ms(s.ClipEnd - s.ClipStart);
    // "video_main" has to equal the id createJianYingDraft gives the source video; the last two
    // values are the window inside that source.
    d.VideoTrack.push_back({"video_main", t, g, ms(s.ClipStart), ms(s.ClipEnd)});
    auto n = std::to_string(i);
    // Speech and subtitle text are added only for segments whose OST is 0.
    if (s.OST == 0 && !s.SpeechDir.empty()) {
      int64_t m = ms(s.AudioDuration);
      // The speech keeps its own measured length rather than the window's, and the next segment's
      // start depends on the window alone.
      d.Audios.push_back({"audio_" + n, "解说音频_" + n, s.SpeechDir, m});
      d.AudioTrack.push_back({"audio_" + n, t, m, 0, m, task.Volume});
    }
    if (s.OST == 0 && !s.Narration.empty()) d.Subtitles.push_back({"subtitle_" + n, s.Narration, g, t});
    t += g;
  }
  // Has to follow the loop: the music starts at 0 and spans the whole timeline, whose length is
  // known only now.
  if (!task.Bgm.empty() && config::CheckFileExists(task.Bgm)) {
    d.Audios.push_back({"bgm_main", "背景音乐", task.Bgm, t});
    d.AudioTrack.push_back({"bgm_main", 0, t, 0, t, task.BgmVolume});
  }
  return t;
}

// The editor reads subtitle scripts from its own folder; a failure here never fails the export.
void copySubtitleToEditor(const std::string& subtitlePath) {
  fs::path dir = utf8_path::pathOf(findJianYingPath()) / "subtitle";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return;
  auto text = file_io::readAll(subtitlePath);
  if (!text) return;
  // The mark is added only when missing, so a script that already starts with one doesn't get a
  // second.
  if (!text->starts_with(kBom)) text->insert(0, kBom);
  auto target = utf8_path::textOf(dir / utf8_path::pathOf(subtitlePath).filename());
  if (file_io::writeAll(target, *text, 0644)) log::info("已复制字幕文件到剪映目录: {}", target);
}

// The node is a light handle passed by value, so the child still lands in the caller's document.
void appendSegment(pugi::xml_node track, const std::string& material, int64_t start, int64_t duration, int64_t in,
                   int64_t out) {
  auto s = track.append_child("Segment");
  s.append_attribute("material_id") = material.c_str();
  s.append_attribute("start") = static_cast<long long>(start);
  s.append_attribute("duration") = static_cast<long long>(duration);
  s.append_attribute("in_point") = static_cast<long long>(in);
  s.append_attribute("out_point") = static_cast<long long>(out);
}

}  // namespace

Result<JianYingDraft> createJianYingDraft(const cloud_client::ClipNarrate& bundle,
                                          const std::vector<cloud_client::NarrateSegment>& segments,
                                          const std::string& subtitlePath, const DurationProbe& probe) {
  JianYingDraft d;
  const auto& task = bundle.Task;
  setCanvas(d, task);
  if (task.Video && !task.Video->Path.empty()) {
    auto seconds = probe(task.Video->Path);
    // A source whose length can't be read fails the whole draft, before any segment is laid out.
    if (!seconds) return fail(errors::wrap("获取视频时长失败: %w", seconds.error()));
    const auto& path = task.Video->Path;
    d.Videos.push_back({"video_main", utf8_path::textOf(utf8_path::pathOf(path).filename()), path,
                        static_cast<int64_t>(*seconds), d.CanvasWidth, d.CanvasHeight});
  }
  int64_t total = addSegments(d, task, segments);
  if (!subtitlePath.empty() && config::CheckFileExists(subtitlePath)) {
    std::error_code ec;
    auto name = utf8_path::textOf(fs::absolute(utf8_path::pathOf(subtitlePath), ec).filename());
    // Replaces the per-segment subtitles gathered by addSegments with one entry for the script
    // file, running from 0 to the end of the timeline. Without a script file the per-segment
    // entries stay.
    d.Subtitles = {{"subtitle_file", name, total, 0}};
    copySubtitleToEditor(subtitlePath);
  }
  return d;
}

// Materials are written before the tracks that refer to them by id. Text needs no escaping
// beforehand, since pugixml escapes attribute values when saving.
std::string encodeDraft(const JianYingDraft& d) {
  pugi::xml_document doc;
  auto project = doc.append_child("Project");
  project.append_attribute("name") = d.Name.c_str();
  project.append_attribute("version") = d.Version.c_str();
  project.append_attribute("create_time") = static_cast<long long>(d.CreateTime);
  project.append_attribute("canvas_ratio") = d.CanvasRatio.c_str();
  project.append_attribute("canvas_width") = d.CanvasWidth;
  project.append_attribute("canvas_height") = d.CanvasHeight;

  auto materials = project.append_child("Materials");
  for (const auto& v : d.Videos) {
    auto m = materials.append_child("Material");
    m.append_attribute("id") = v.ID.c_str();
    m.append_attribute("name") = v.Name.c_str();
    m.append_attribute("path") = v.Path.c_str();
    m.append_attribute("duration") = static_cast<long long>(v.Duration);
    m.append_attribute("width") = v.Width;
    m.append_attribute("height") = v.Height;
    m.append_attribute("type") = v.Type.c_str();
  }
  for (const auto& a : d.Audios) {
    auto m = materials.append_child("Audio");
    m.append_attribute("id") = a.ID.c_str();
    m.append_attribute("name") = a.Name.c_str();
    m.append_attribute("path") = a.Path.c_str();
    m.append_attribute("duration") = static_cast<long long>(a.Duration);
    m.append_attribute("type") = a.Type.c_str();
  }
  for (const auto& s : d.Subtitles) {
    auto m = materials.append_child("Subtitle");
    m.append_attribute("id") = s.ID.c_str();
    m.append_attribute("text") = s.Text.c_str();
    m.append_attribute("duration") = static_cast<long long>(s.Duration);
    m.append_attribute("start") = static_cast<long long>(s.Start);
  }

  auto tracks = project.append_child("Tracks");
  auto video = tracks.append_child("VideoTrack");
  for (const auto& s : d.VideoTrack) appendSegment(video, s.MaterialID, s.Start, s.Duration, s.InPoint, s.OutPoint);
  auto audio = tracks.append_child("AudioTrack");
  for (const auto& s : d.AudioTrack) {
    appendSegment(audio, s.MaterialID, s.Start, s.Duration, s.InPoint, s.OutPoint);
    // Only audio segments carry a volume, so it is set on the node appendSegment has just added;
    // nothing may be appended in between.
    audio.last_child().append_attribute("volume") = s.Volume;
  }

  std::ostringstream out;
  // Leaves out the XML declaration and writes an empty track as a start and end tag pair instead
  // of a self-closing tag.
  doc.save(out, "  ", pugi::format_indent | pugi::format_no_declaration | pugi::format_no_empty_element_tags,
           pugi::encoding_utf8);
  return out.str();
}

Result<std::string> saveDraftToFile(const JianYingDraft& draft, int64_t taskId) {
  // The name depends on the task id alone, so exporting a task again targets the same file.
  auto path = config::GetOutputDir(config::kOutput, "jianying", "jianying_draft_" + std::to_string(taskId) + ".xml");
  if (!path) return fail(path.error());
  if (auto written = file_io::writeAll(*path, encodeDraft(draft), 0644); !written) return fail(written.error());
  return *path;
}

// The first existing candidate wins, in the order listed: the two program folders, then local and
// roaming application data. If none exists, the local one is returned anyway, so callers must
// create the folders they need below it.
std::string findJianYingPath() {
  std::vector<fs::path> candidates = {"C:/Program Files/JianyingPro", "C:/Program Files (x86)/JianyingPro"};
  if (auto local = localAppData(); !local.empty()) candidates.push_back(utf8_path::pathOf(local) / "JianyingPro");
  if (auto roaming = roamingAppData(); !roaming.empty())
    candidates.push_back(utf8_path::pathOf(roaming) / "JianyingPro");
  for (const auto& c : candidates) {
    std::error_code ec;
    // With the error code, a folder that can't be examined counts as absent and the search goes on
    // instead of throwing.
    if (fs::exists(c, ec)) return utf8_path::textOf(c);
  }
  return utf8_path::textOf(utf8_path::pathOf(localAppData()) / "JianyingPro");
}

// Copies the saved draft under its own file name into the editor's "draft" folder, creating that
// folder if needed. Failures are returned, and the caller decides whether they matter.
Status importToJianYing(const std::string& draftPath) {
  fs::path dir = utf8_path::pathOf(findJianYingPath()) / "draft";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(errors::format("mkdir {}: {}", utf8_path::textOf(dir), ec.message()));
  auto text = file_io::readAll(draftPath);
  if (!text) return fail(text.error());
  return file_io::writeAll(utf8_path::textOf(dir / utf8_path::pathOf(draftPath).filename()), *text, 0644);
}

Result<std::string> ExportJianYingDraft(const cloud_client::ClipNarrate& bundle,
                                        const std::vector<cloud_client::NarrateSegment>& segments,
                                        const std::optional<cloud_client::Subtitle>& subtitle,
                                        const std::string& subtitlePath, const DurationProbe& probe) {
  if (subtitle) log::info("正在处理字幕样式: 字体={}, 颜色={}", subtitle->Font, subtitle->Color);
  if (!subtitlePath.empty()) log::info("使用外部字幕文件: {}", subtitlePath);
  auto draft = createJianYingDraft(bundle, segments, subtitlePath, probe);
  if (!draft) return fail(errors::wrap("创建剪映草稿失败: %w", draft.error()));
  auto saved = saveDraftToFile(*draft, bundle.Task.ID);
  if (!saved) return fail(errors::wrap("保存剪映草稿失败: %w", saved.error()));
  // The saved file is already the result, so a failed import is only logged and the path in the
  // output folder is still returned.
  if (auto imported = importToJianYing(*saved); !imported) {
    log::info("导入剪映软件失败，但不影响草稿文件生成: {}", imported.error().message());
  }
  return *saved;
}

}  // namespace mireval::narration
