/*
 * Builds a storyboard from film facts alone. The film is cut into equal parts, each part yields
 * one wish saying where its window would like to start, and planWindows turns all wishes into
 * windows together. Text is written only after that, because a window's length sets how many
 * spoken units fit. Parts, picks, wishes, windows and segments are matched by index, so a step
 * that drops or reorders entries of one breaks the others. Films with and without readable
 * dialogue take separate paths of this same shape.
 */
#include "writing/offline_writer.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "writing/key_lines.hpp"
#include "writing/narration_phrases.hpp"
#include "writing/spoken_text.hpp"
#include "writing/window_plan.hpp"

namespace mireval::cloud::writing {
namespace {

constexpr double kSecondsPerSegment = 6;
constexpr size_t kMostSegments = 40;
constexpr double kSecondsPerCopySentence = 3;  // the reference copy gets at most one sentence per 3 s
constexpr size_t kPartsPerHeardLine = 3;
constexpr double kLeastHeardForce = 6;  // fillers are never kept as source sound
constexpr double kLeadIn = 0.5;         // a narration window opens a little before its line

// A 60 s storyboard gets 10 parts and a 300 s one gets 40 instead of 50. The lower bound matters
// for 2 s, which rounds to 0 parts and would leave the board empty.
size_t partsFor(double seconds) {
  return std::clamp<size_t>(static_cast<size_t>(std::lround(seconds / kSecondsPerSegment)), 1, kMostSegments);
}

// As a fraction of the film: a part from 10 to 20 s of 100 s gives 0.15. Needs a duration above
// zero, which storyboard() checks before either path runs.
double middleOf(const Stretch& s, double duration) {
  return (s.start + s.end) / 2 / duration;
}

// The parts whose line is kept as source sound: in each run of three parts the one said with most
// force, never the opening part and never two side by side.
std::set<size_t> heardParts(const FilmFacts& film, const std::vector<std::optional<size_t>>& picks, int64_t plan) {
  std::set<size_t> heard;
  if (plan == kPlanNarrationOnly) return heard;
  for (size_t group = 0; group < picks.size(); group += kPartsPerHeardLine) {
    std::optional<size_t> best;
    double bestForce = kLeastHeardForce;
    // Starting at 1 skips the opening part and also keeps i - 1 from wrapping below zero. The look
    // back matters only across groups: when part 2 is heard, part 3 is passed over and its group
    // chooses between 4 and 5.
    for (size_t i = std::max<size_t>(group, 1); i < std::min(group + kPartsPerHeardLine, picks.size()); ++i) {
      if (!picks[i] || heard.contains(i - 1)) continue;
      double force = lineForce(film, film.dialogue[*picks[i]]);
      // Strictly greater, so a line of force exactly 6 stays narrated and the earlier of two equal
      // lines wins.
      if (force > bestForce) best = i, bestForce = force;
    }
    if (best) heard.insert(*best);
  }
  return heard;
}

// A part's pick decides its segment: a heard line becomes source sound, another line is quoted in
// narration, and a part where no line starts gets a scene sentence.
Storyboard fromDialogue(const FilmFacts& film, const WritingOptions& options, double seconds) {
  std::vector<Stretch> parts = equalParts(film.duration, partsFor(seconds));
  std::vector<std::optional<size_t>> picks;
  for (const Stretch& part : parts) picks.push_back(heaviestLine(film, part.start, part.end));
  std::set<size_t> heard = heardParts(film, picks, options.plan);
  std::vector<WindowWish> wishes;
  for (size_t i = 0; i < parts.size(); ++i) {
    WindowWish wish{.part = parts[i], .anchor = parts[i].start, .keep = std::nullopt};
    if (picks[i]) {
      const Cue& cue = film.dialogue[*picks[i]];
      wish.anchor = cue.start - kLeadIn;
      // The kept stretch is the line's own time, without the lead-in that the anchor has.
      if (heard.contains(i)) wish.keep = Stretch{cue.start, cue.end};
    }
    wishes.push_back(wish);
  }
  std::vector<Stretch> windows = planWindows(wishes, film.shots, seconds, film.duration);
  Storyboard board;
  for (size_t i = 0; i < parts.size(); ++i) {
    SegmentDraft draft{.start = windows[i].start, .end = windows[i].end};
    // Measured on the planned window, not on the part, since the narration has to be spoken within
    // the window.
    double budget = unitBudget(draft.end - draft.start, options.speechRate);
    double place = middleOf(parts[i], film.duration);
    if (heard.contains(i))
      draft.ost = 1;
    else if (picks[i])
      draft.narration = narrateLine(film.dialogue[*picks[i]].text, place, i, budget);
    else
      draft.narration = narrateScene(place, i, budget);
    board.segments.push_back(std::move(draft));
  }
  return board;
}

// The reference copy's sentences joined into at most `most` narrations, in order.
std::vector<std::string> copyNarrations(const std::string& introduce, double seconds) {
  std::vector<std::string> sentences = splitSentences(introduce);
  size_t most = std::max<size_t>(1, static_cast<size_t>(seconds / kSecondsPerCopySentence));
  if (sentences.size() <= most) return sentences;
  std::vector<std::string> joined(most);
  // Spreads the sentences evenly and in order: 5 sentences into 2 narrations go to 0, 0, 0, 1, 1.
  // There are more sentences than slots here, so no slot stays empty.
  for (size_t i = 0; i < sentences.size(); ++i) joined[i * most / sentences.size()] += sentences[i];
  return joined;
}

Storyboard fromPicture(const FilmFacts& film, const WritingOptions& options, double seconds) {
  std::vector<std::string> copy = copyNarrations(options.introduce, seconds);
  // With a reference copy there is one part per narration, which is what makes copy[i] valid
  // below.
  std::vector<Stretch> parts = equalParts(film.duration, copy.empty() ? partsFor(seconds) : copy.size());
  std::vector<WindowWish> wishes;
  for (const Stretch& part : parts) {
    // The binary search needs the shots in ascending order. A shot exactly at the part's start
    // counts as inside; one at its end belongs to the next part.
    auto shot = std::ranges::lower_bound(film.shots, part.start);
    bool shotInside = shot != film.shots.end() && *shot < part.end;
    wishes.push_back({.part = part, .anchor = shotInside ? *shot : part.start, .keep = std::nullopt});
  }
  std::vector<Stretch> windows = planWindows(wishes, film.shots, seconds, film.duration);
  Storyboard board;
  for (size_t i = 0; i < parts.size(); ++i) {
    double budget = unitBudget(windows[i].end - windows[i].start, options.speechRate);
    std::string narration =
        copy.empty() ? narrateScene(middleOf(parts[i], film.duration), i, budget) : shortenToBudget(copy[i], budget);
    board.segments.push_back(
        {.narration = std::move(narration), .ost = 0, .start = windows[i].start, .end = windows[i].end});
  }
  board.message = kNoDialogueMessage;
  if (!film.note.empty()) board.message += "（" + film.note + "）";
  return board;
}

}  // namespace

double storyboardSeconds(double duration, double target) {
  // A target of zero or less means none was named. A 45 s film without a target gives 45, not 60.
  return std::min(duration, target > 0 ? target : kDefaultTarget);
}

Result<Storyboard> OfflineWriter::storyboard(const FilmFacts& film, const WritingOptions& options,
                                             const ContextPtr& context) {
  if (context && context->cancelled()) return fail(errors::canceled());
  // Written as a negation so that a NaN duration is refused as well as zero and negative ones.
  if (!(film.duration > 0)) return fail(errors::make("无法获取素材时长，请先解析素材"));
  double seconds = storyboardSeconds(film.duration, options.target);
  return hasReadableDialogue(film) ? fromDialogue(film, options, seconds) : fromPicture(film, options, seconds);
}

}  // namespace mireval::cloud::writing
