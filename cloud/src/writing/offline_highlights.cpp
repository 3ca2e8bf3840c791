// The offline writer's highlight list: lines of the film's dialogue sorted into the four kinds by the
// words they use (the most forceful lines for "highlight"), topped up with the most telling lines of
// parts of the film no kind reached yet; without dialogue, moments on the film's shot changes.
#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "writing/key_lines.hpp"
#include "writing/offline_writer.hpp"
#include "writing/spoken_text.hpp"
#include "writing/window_plan.hpp"

namespace mireval::cloud::writing {
namespace {

constexpr size_t kPerKind = 2;
constexpr double kQuoteUnits = 30;
constexpr double kAround = 0.5;                      // seconds shown before and after the line
constexpr double kShortest = 3.0;                    // a moment lasts at least this long where the film allows
constexpr const char* kPlainFrame = "关键台词：「";  // a line that only tops a kind up says nothing of it

struct KindWords {
  std::vector<const char*> words;     // empty: ranked by force alone
  std::array<const char*, 2> frames;  // description before the quoted line
};

// In the order of kHighlightKinds.
const std::array<KindWords, 4> kKinds = {{
    {{}, {"高能时刻：「", "情绪爆发：「"}},
    {{"死", "哭", "痛", "疼", "对不起", "离开", "失去", "病", "伤", "血", "恨", "再也", "求你", "别走", "难过", "可怜"},
     {"虐心一幕：「", "令人心酸：有人说「"}},
    {{"爱", "喜欢", "想你", "嫁", "娶", "吻", "抱", "在一起", "约会", "心动", "陪你", "等你", "亲爱", "一辈子"},
     {"暧昧瞬间：「", "心动时刻：有人说「"}},
    {{"原来", "竟然", "居然", "其实", "真相", "没想到", "难道", "秘密", "骗", "是你", "假的", "怎么会", "发现"},
     {"剧情反转：「", "真相浮现：「"}},
}};

int wordHits(const std::string& text, const KindWords& kind) {
  int hits = 0;
  for (const char* word : kind.words) hits += text.find(word) != std::string::npos ? 1 : 0;
  return hits;
}

// The kind's best untaken lines: by its words (then weight), or by force for a kind without words.
std::vector<size_t> rankedFor(const FilmFacts& film, const KindWords& kind, const std::set<size_t>& taken) {
  std::vector<std::pair<double, size_t>> ranked;
  for (size_t i = 0; i < film.dialogue.size(); ++i) {
    const Cue& cue = film.dialogue[i];
    if (taken.contains(i) || spokenUnits(cue.text) == 0) continue;
    double score = kind.words.empty() ? lineForce(film, cue) : wordHits(cue.text, kind) * 100.0 + lineWeight(film, cue);
    if (!kind.words.empty() && wordHits(cue.text, kind) == 0) continue;
    ranked.emplace_back(-score, i);
  }
  std::ranges::sort(ranked);  // highest score first, the earlier line on a tie
  std::vector<size_t> lines;
  for (size_t n = 0; n < ranked.size() && n < kPerKind; ++n) lines.push_back(ranked[n].second);
  return lines;
}

HighlightMoment momentOf(const FilmFacts& film, const Cue& cue, const char* frame) {
  double start = std::max(0.0, cue.start - kAround);
  double end = std::min(film.duration, std::max(cue.end + kAround, start + kShortest));
  std::string quote = shortenToBudget(cleanLine(cue.text), kQuoteUnits);
  return {std::round(start * 1000) / 1000, std::round(end * 1000) / 1000, std::string(frame) + quote + "」"};
}

Highlights fromDialogue(const FilmFacts& film) {
  Highlights list;
  std::set<size_t> taken;
  // The kinds recognised by their words choose first, so "highlight" cannot take their telling lines.
  constexpr size_t kChoosingOrder[] = {1, 2, 3, 0};
  for (size_t k : kChoosingOrder) {
    std::vector<size_t> lines = rankedFor(film, kKinds[k], taken);
    std::set<size_t> recognised(lines.begin(), lines.end());
    // Too few lines use the kind's words: the most telling lines of the film's parts, in turn per kind.
    std::vector<Stretch> parts = equalParts(film.duration, kKinds.size() * kPerKind);
    for (size_t n = 0; lines.size() < kPerKind && n < parts.size(); ++n) {
      const Stretch& part = parts[(k + n * kKinds.size()) % parts.size()];
      std::set<size_t> busy = taken;
      busy.insert(lines.begin(), lines.end());
      if (auto line = heaviestLine(film, part.start, part.end, busy)) lines.push_back(*line);
    }
    std::ranges::sort(lines);
    for (size_t n = 0; n < lines.size(); ++n) {
      taken.insert(lines[n]);
      const char* frame = recognised.contains(lines[n]) ? kKinds[k].frames[n % kKinds[k].frames.size()] : kPlainFrame;
      list[k].push_back(momentOf(film, film.dialogue[lines[n]], frame));
    }
  }
  return list;
}

std::string clockText(double seconds) {
  auto whole = static_cast<int64_t>(seconds);
  return fmt::format("{:02}:{:02}", whole / 60, whole % 60);
}

// Without dialogue: the kinds take turns over moments spread through the film, each on a shot change
// when one lies near.
Highlights fromPicture(const FilmFacts& film) {
  Highlights list;
  std::vector<Stretch> parts = equalParts(film.duration, kKinds.size() * kPerKind);
  for (size_t n = 0; n < parts.size(); ++n) {
    double start = parts[n].start;
    auto shot = std::ranges::lower_bound(film.shots, parts[n].start);
    if (shot != film.shots.end() && *shot < parts[n].end) start = *shot;
    double end = std::min(film.duration, start + std::max(kShortest, (parts[n].end - parts[n].start) * 0.8));
    list[n % kKinds.size()].push_back({std::round(start * 1000) / 1000, std::round(end * 1000) / 1000,
                                       fmt::format("{}处的画面（未识别到影片对白）", clockText(start))});
  }
  return list;
}

}  // namespace

Result<Highlights> OfflineWriter::highlights(const FilmFacts& film, const ContextPtr& context) {
  if (context && context->cancelled()) return fail(errors::canceled());
  if (!(film.duration > 0)) return fail(errors::make("素材未解析，请先解析素材"));
  return hasReadableDialogue(film) ? fromDialogue(film) : fromPicture(film);
}

}  // namespace mireval::cloud::writing
