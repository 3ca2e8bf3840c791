/*
 * Writes a task's storyboard without a language model, by cutting the reference copy into
 * sentences and laying them evenly over the material's duration. startScriptWriter marks the task
 * and posts a job; the job waits, reads the task afresh, finds the duration, builds the drafts,
 * stores them and then moves the status on. The task's status in the database is what the job and
 * a concurrent stop share.
 */
#include "script_writer.hpp"

#include <algorithm>
#include <cmath>

#include "base/log.hpp"
#include "material_store.hpp"
#include "speech.hpp"

namespace mireval::devcloud {
namespace {

constexpr std::string_view kWideStops[] = {"。", "！", "？", "；", "…"};
constexpr double kSecondsPerSentence = 3.0;
constexpr double kSecondsPerPlaceholder = 8.0;
constexpr size_t kMaxPlaceholders = 20;
constexpr size_t kNarrationsPerSourceSound = 3;
constexpr int64_t kPlanNarrationOnly = 2;

std::string trimmed(std::string_view text) {
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Rounds seconds to three decimals, so 1.23456 becomes 1.235.
double millis(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

// Sentences joined into `buckets` groups of nearly equal count, in order.
std::vector<std::string> joinInto(const std::vector<std::string>& sentences, size_t buckets) {
  std::vector<std::string> joined(buckets);
  // The index i * buckets / size does not decrease, which keeps the order. Five sentences in two
  // buckets get the indices 0, 0, 0, 1, 1. The caller passes fewer buckets than sentences, so no
  // bucket stays empty.
  for (size_t i = 0; i < sentences.size(); ++i) joined[i * buckets / sentences.size()] += sentences[i];
  return joined;
}

std::vector<std::string> narrationsFor(double duration, std::string_view introduce) {
  std::vector<std::string> sentences = splitSentences(introduce);
  if (sentences.empty()) {
    // One placeholder per full 8 seconds, at least 1 and at most 20: 95 seconds give 11, and 160
    // seconds or more give 20.
    size_t count = std::clamp<size_t>(static_cast<size_t>(duration / kSecondsPerPlaceholder), 1, kMaxPlaceholders);
    for (size_t i = 1; i <= count; ++i) sentences.push_back(fmt::format("这是第{}段解说词。", i));
    return sentences;
  }
  // A 10 second film has room for 3 sentences, and one shorter than 3 seconds still gets 1.
  size_t limit = std::max<size_t>(1, static_cast<size_t>(duration / kSecondsPerSentence));
  return sentences.size() > limit ? joinInto(sentences, limit) : sentences;
}

}  // namespace

std::vector<std::string> splitSentences(std::string_view text) {
  std::vector<std::string> sentences;
  std::string current;
  auto flush = [&] {
    std::string s = trimmed(current);
    if (!s.empty()) sentences.push_back(std::move(s));
    current.clear();
  };
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\n') {
      flush();
      ++i;
      continue;
    }
    // The wide marks take several bytes in UTF-8, so they are matched whole before the code below
    // steps on by a single byte.
    auto wide = std::ranges::find_if(kWideStops, [&](std::string_view stop) { return text.substr(i).starts_with(stop); });
    if (wide != std::end(kWideStops)) {
      current += *wide;
      i += wide->size();
      flush();
      continue;
    }
    char c = text[i++];
    current += c;
    bool narrowStop = c == '!' || c == '?' || c == ';';
    // i already points past the period here. "3.5" therefore stays whole, while "Yes. No" splits
    // after "Yes.".
    bool period = c == '.' && (i == text.size() || text[i] == ' ' || text[i] == '\n');
    if (narrowStop || period) flush();
  }
  // Text after the last mark is a sentence too.
  flush();
  return sentences;
}

std::vector<SegmentDraft> writeStoryboard(double duration, std::string_view introduce, int64_t plan,
                                          double target) {
  // Written as a negation so that NaN is turned away as well.
  if (!(duration > 0)) return {};
  std::vector<std::string> narrations = narrationsFor(duration, introduce);
  std::vector<SegmentDraft> drafts;
  for (size_t i = 0; i < narrations.size(); ++i) {
    drafts.push_back(SegmentDraft{.narration = narrations[i]});
    bool sourceSoundNext = plan != kPlanNarrationOnly && (i + 1) % kNarrationsPerSourceSound == 0;
    if (sourceSoundNext) drafts.push_back(SegmentDraft{.ost = 1});
  }
  // Source-sound segments take a slot like narrations do. With 60 seconds and three narrations
  // there are 4 drafts of 15 seconds; a target of 20 makes the share one third, so the second
  // draft runs from 15 to 20.
  double slot = duration / static_cast<double>(drafts.size());
  double share = target > 0 && target < duration ? target / duration : 1.0;
  for (size_t i = 0; i < drafts.size(); ++i) {
    drafts[i].start = millis(slot * static_cast<double>(i));
    // Rounding could carry the last end past the video: for 10.0006 seconds it gives 10.001, and
    // the floor holds it at 10.000.
    drafts[i].end = std::min(millis(slot * (static_cast<double>(i) + share)), std::floor(duration * 1000.0) / 1000.0);
  }
  return drafts;
}

namespace {

// The material's duration as recorded by its analysis, else as measured from its file.
std::optional<double> materialDuration(Services& s, int64_t userid, int64_t videoid) {
  auto material = findMaterial(s.db, userid, videoid);
  if (!material) return std::nullopt;
  if (material->real("duration") > 0) return material->real("duration");
  auto measured = probeDuration(material->text("path"));
  if (!measured) return std::nullopt;
  return *measured;
}

void writeScript(Services& s, int64_t userid, int64_t taskid, bool clipAfter) {
  // A true result from the wait ends the job before it touches the database.
  if (s.stopping->sleepFor(std::chrono::milliseconds(s.settings.scriptDelayMs))) return;
  auto task = findTask(s.db, userid, taskid);
  if (!task) return;  // deleted meanwhile
  auto duration = materialDuration(s, userid, task->integer("videoid"));
  if (!duration) {
    setTaskStatus(s.db, taskid, "FAIL", "无法获取素材时长，请先解析素材");
    announceTask(s, userid, taskid);
    return;
  }
  json::Json fields = fieldsOf(*task);
  // Missing fields fall back to no copy, plan 0 and target 0, and a target of 0 leaves the
  // stretches at full length.
  auto drafts = writeStoryboard(*duration, fields.value("introduce", std::string{}), fields.value("plan", int64_t{0}),
                                static_cast<double>(fields.value("duration", int64_t{0})));
  // The segments are stored before the status changes, so a client that hears of GENOK can already
  // load them.
  replaceSegments(s.db, taskid, userid, drafts);
  // A task stopped while its script was being written stays stopped and is not sent for clipping.
  if (s.db.execute("UPDATE tasks SET status = 'GENOK', message = '分镜生成完成' WHERE id = ? AND status = 'GENING'",
                   {taskid}) == 0) {
    return;
  }
  log::info("任务[{}]分镜生成完成，共{}段", taskid, drafts.size());
  announceTask(s, userid, taskid);
  if (clipAfter) sendClipTask(s, userid, taskid, true);
}

}  // namespace

void startScriptWriter(Services& s, int64_t userid, int64_t taskid, bool clipAfter) {
  // The status must be GENING before the job is posted, because the job's final update matches no
  // other status.
  setTaskStatus(s.db, taskid, "GENING", "分镜生成中");
  announceTask(s, userid, taskid);
  // The job holds a reference to the services, which must outlive it; the ids are copied.
  s.jobs.post([&s, userid, taskid, clipAfter] { writeScript(s, userid, taskid, clipAfter); });
}

}  // namespace mireval::devcloud
