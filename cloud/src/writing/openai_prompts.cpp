/*
 * Turns a film and the task's options into chat messages, and chat answers back into drafts or
 * highlights. The rules travel in the system message, the film's data in the user message. Reading
 * cuts the JSON out of the answer, parses it without exceptions and gathers the faults of its
 * items as sentences that repairPrompt can hand back to the model. A reader returns either a full
 * result or problems, never a partial result. It judges form only, not whether the times fit the
 * film.
 */
#include "writing/openai_prompts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/json.hpp"
#include "writing/offline_writer.hpp"
#include "writing/spoken_text.hpp"
#include "writing/storyboard_check.hpp"

namespace mireval::cloud::writing {
namespace {

// Long films are sampled evenly, so the prompt stays within what a model reads at once.
constexpr size_t kMostLines = 600;
constexpr size_t kMostShots = 400;

// The wording is inserted at the end of the storyboard rules. An unknown plan number gets the same
// advice as plan 3, without a plan name.
const char* planText(int64_t plan) {
  switch (plan) {
    case 1:
      return "解说原声：解说段之间穿插原声段（ost 为 1），让关键台词以原声出现";
    case 2:
      return "仅解说：全部是解说段，不要原声段";
    case 3:
      return "字幕解说：解说为主，可穿插少量原声段";
    default:
      return "解说为主，可穿插少量原声段";
  }
}

// Keeps the order and always the first item. With 1500 items and a limit of 600 the step is 2.5,
// so indices 0, 2, 5, 7 and so on up to 1497 are kept; none repeats, because there are more items
// than places.
template <class T>
std::vector<T> evenlySampled(const std::vector<T>& items, size_t most) {
  if (items.size() <= most) return items;
  std::vector<T> kept;
  for (size_t i = 0; i < most; ++i) kept.push_back(items[i * items.size() / most]);
  return kept;
}

// Shared by both prompts. Missing shots or dialogue are stated in words, so the model is not left
// with a heading and nothing under it.
std::string filmText(const FilmFacts& film) {
  std::string text = fmt::format("影片时长：{:.2f}秒\n镜头切换时间（秒）：", film.duration);
  std::vector<double> shots = evenlySampled(film.shots, kMostShots);
  for (size_t i = 0; i < shots.size(); ++i) text += fmt::format("{}{:.2f}", i ? ", " : "", shots[i]);
  if (shots.empty()) text += "无";
  text += "\n台词（开始秒-结束秒 台词）：\n";
  for (const Cue& cue : evenlySampled(film.dialogue, kMostLines)) {
    text += fmt::format("[{:.2f}-{:.2f}] {}\n", cue.start, cue.end, cue.text);
  }
  if (film.dialogue.empty()) text += "（未识别到台词）\n";
  return text;
}

// The target comes from storyboardSeconds, so the model is asked for the same total length that
// the offline writer plans for.
std::string storyboardRules(const FilmFacts& film, const WritingOptions& options) {
  double target = storyboardSeconds(film.duration, options.target);
  // Doubled braces are literal braces to fmt; single ones take the arguments in order. The reading
  // speed is scaled by a speech rate held within 0.5 to 2, so an extreme option cannot ask for an
  // absurd pace.
  return fmt::format(
      "你是影视解说文案作者。根据影片的台词和镜头切换时间，为一条解说短视频写分镜。\n"
      "只输出一个JSON对象，格式：{{\"segments\":[{{\"start\":秒,\"end\":秒,\"narration\":\"解说词\",\"ost\":0}}]}}。\n"
      "规则：\n"
      "1. start、end 是原片中的时间（秒），都在0到{:.2f}之间，按时间先后排列，互不重叠；\n"
      "2. 解说段（ost 为 0）的 start 取给出的镜头切换时间（相差不超过{}秒）；\n"
      "3. 解说词必须能在该段时长内读完：每秒最多{:.1f}个字；\n"
      "4. 原声段（ost 为 1）保留影片原声，narration 为空，只能放在有台词的时间；\n"
      "5. 所有段落的时长合计约{:.0f}秒；\n"
      "6. 用第三人称讲述剧情，尽量引用台词的原话，不要编造台词里没有的人名。\n"
      "解说方案：{}。",
      film.duration, kShotTolerance, kUnitsPerSecond * std::clamp(options.speechRate, 0.5, 2.0), target,
      planText(options.plan));
}

// Cuts from the first opening bracket to the last closing one, dropping a fence or chatter around
// the JSON. Without brackets the content is returned whole and left for the parser to reject.
std::string withoutFence(std::string_view content) {
  auto first = content.find('{');
  auto firstList = content.find('[');
  // A bare list opens with [ before its first {, and cutting at the brace would lose the list.
  // This also covers an absent {, since npos is larger than any position.
  if (firstList < first) first = firstList;
  auto last = content.find_last_of("}]");
  if (first == std::string_view::npos || last == std::string_view::npos || last < first) return std::string(content);
  return std::string(content.substr(first, last - first + 1));
}

Reading<json::Json> parsed(std::string_view content) {
  // The last argument turns exceptions off: bad JSON comes back as a discarded value and becomes a
  // problem the model can repair.
  auto value = json::Json::parse(withoutFence(content), nullptr, false);
  if (value.is_discarded()) return std::unexpected(std::vector<std::string>{"回答不是合法的JSON"});
  return value;
}

// Takes 12.5 as well as "12.5". Callers must ignore `out` after a false result, as a text such as
// "12s" has already written 12 to it.
bool numberOf(const json::Json& item, const char* key, double& out) {
  auto it = item.find(key);
  if (it == item.end()) return false;
  if (it->is_number()) return out = it->get<double>(), true;
  if (!it->is_string()) return false;
  const std::string& text = it->get_ref<const std::string&>();
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  // The whole text must be consumed, which refuses "12s". The empty text needs its own test,
  // because there strtod stops at the end too.
  return !text.empty() && end == text.c_str() + text.size();
}

std::string textOf(const json::Json& item, const char* key) {
  auto it = item.find(key);
  return it != item.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

}  // namespace

std::vector<openai::ChatMessage> storyboardPrompt(const FilmFacts& film, const WritingOptions& options) {
  std::string request = filmText(film);
  if (!options.describe.empty()) request += "解说风格：" + options.describe + "\n";
  if (!options.introduce.empty()) request += "参考文案：" + options.introduce + "\n";
  return {{"system", storyboardRules(film, options)}, {"user", request}};
}

// The four keys spelled out here have to match kHighlightKinds, by which readHighlightAnswer looks
// them up. A kind under another key would read as empty, without a problem.
std::vector<openai::ChatMessage> highlightPrompt(const FilmFacts& film) {
  std::string rules = fmt::format(
      "你是影视剧情分析师。根据影片的台词和镜头切换时间，找出剧情高光片段。\n"
      "只输出一个JSON对象，格式：{{\"highlight\":[{{\"start\":秒,\"end\":秒,\"picture\":\"描述\"}}],\"pain\":[...],"
      "\"romance\":[...],\"twist\":[...]}}。highlight 为高能爽点，pain 为虐心片段，romance 为暧昧情感，twist 为剧情反转；"
      "每类最多两项，时间都在0到{:.2f}秒之间，描述用中文写出画面里发生了什么，可引用台词原话。",
      film.duration);
  return {{"system", rules}, {"user", filmText(film)}};
}

// The earlier messages stay in front, so the model still has the rules and the film's data while
// correcting its answer.
std::vector<openai::ChatMessage> repairPrompt(std::vector<openai::ChatMessage> conversation, const std::string& answer,
                                              const std::vector<std::string>& problems) {
  std::string list = "你的回答有以下问题：\n";
  for (size_t i = 0; i < problems.size(); ++i) list += fmt::format("{}. {}\n", i + 1, problems[i]);
  list += "请改正这些问题，重新输出完整的JSON，不要输出其他内容。";
  conversation.push_back({"assistant", answer});
  conversation.push_back({"user", list});
  return conversation;
}

Reading<std::vector<SegmentDraft>> readStoryboardAnswer(std::string_view content) {
  auto value = parsed(content);
  if (!value) return std::unexpected(value.error());
  // Both branches yield a value of its own, whose life the reference extends. An object without
  // "segments" gives null, which the array test below reports.
  const json::Json& list = value->is_object() ? value->value("segments", json::Json()) : *value;
  if (!list.is_array()) return std::unexpected(std::vector<std::string>{"回答中缺少 segments 列表"});
  std::vector<SegmentDraft> drafts;
  std::vector<std::string> problems;
  for (size_t i = 0; i < list.size(); ++i) {
    const json::Json& item = list[i];
    SegmentDraft draft;
    // Items are numbered from 1 for the model. Reading goes on after a faulty item, so that one
    // repair request can name them all.
    if (!item.is_object() || !numberOf(item, "start", draft.start) || !numberOf(item, "end", draft.end)) {
      problems.push_back(fmt::format("第{}段缺少数字形式的 start 或 end", i + 1));
      continue;
    }
    double ost = 0;
    if (item.contains("ost") && (!numberOf(item, "ost", ost) || (ost != 0 && ost != 1))) {
      // The draft is still added below, but the recorded problem keeps the whole list from being
      // returned.
      problems.push_back(fmt::format("第{}段的 ost 只能是 0 或 1", i + 1));
    }
    draft.ost = static_cast<int64_t>(ost);
    // Source sound carries no narration, so any text the model wrote for it is dropped.
    draft.narration = draft.ost == 1 ? std::string{} : textOf(item, "narration");
    drafts.push_back(std::move(draft));
  }
  if (!problems.empty()) return std::unexpected(problems);
  return drafts;
}

Reading<Highlights> readHighlightAnswer(std::string_view content) {
  auto value = parsed(content);
  if (!value) return std::unexpected(value.error());
  if (!value->is_object()) return std::unexpected(std::vector<std::string>{"回答应是一个JSON对象"});
  Highlights highlights;
  std::vector<std::string> problems;
  for (size_t k = 0; k < kHighlightKinds.size(); ++k) {
    // A missing kind counts as an empty list; a kind present with another type, null included, is
    // a problem.
    const json::Json& list = value->value(kHighlightKinds[k], json::Json::array());
    if (!list.is_array()) {
      problems.push_back(fmt::format("{} 应是列表", kHighlightKinds[k]));
      continue;
    }
    for (size_t i = 0; i < list.size(); ++i) {
      HighlightMoment moment;
      if (!list[i].is_object() || !numberOf(list[i], "start", moment.start) || !numberOf(list[i], "end", moment.end)) {
        problems.push_back(fmt::format("{}的第{}项缺少数字形式的 start 或 end", kHighlightKinds[k], i + 1));
        continue;
      }
      moment.picture = textOf(list[i], "picture");
      // Accepts "description" as a second name for the text when "picture" is missing, empty or
      // not a text.
      if (moment.picture.empty()) moment.picture = textOf(list[i], "description");
      highlights[k].push_back(std::move(moment));
    }
  }
  if (!problems.empty()) return std::unexpected(problems);
  return highlights;
}

}  // namespace mireval::cloud::writing
