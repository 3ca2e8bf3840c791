/*
 * Checks drafted segments and highlight moments against the film and reports each breach as a
 * numbered Chinese sentence. storyboardProblems walks the segments in order, tests their times
 * first, and then hands each to checkNarration or checkHeard according to its `ost`. Problems are
 * collected rather than stopping at the first, so one pass shows the writer what to correct.
 * Numbers in the messages count from 1.
 */
#include "writing/storyboard_check.hpp"

#include <algorithm>
#include <cmath>

#include "writing/spoken_text.hpp"

namespace mireval::cloud::writing {
namespace {

constexpr double kSlack = 0.05;      // seconds of rounding forgiven at the film's ends and between windows
constexpr double kLeastHeard = 0.5;  // seconds of dialogue a source-sound window must hold

bool insideFilm(double start, double end, const FilmFacts& film) {
  // The finite test rejects NaN and infinity. For a 60-second film an end of 60.04 passes and 60.1
  // does not.
  return std::isfinite(start) && std::isfinite(end) && start >= -kSlack && end <= film.duration + kSlack && end > start;
}

// The shot change (or the film's start) nearest to `t`.
double nearestCut(const FilmFacts& film, double t) {
  // Starting from 0 makes the film's start a candidate even when it is not listed as a shot. On a
  // tie the earlier candidate stays.
  double nearest = 0;
  for (double shot : film.shots) {
    if (std::abs(shot - t) < std::abs(nearest - t)) nearest = shot;
  }
  return nearest;
}

double dialogueInside(const FilmFacts& film, double start, double end) {
  double heard = 0;
  // Adds the overlap of each cue with the window: a cue at 2–5 in a window at 4–10 gives 1 second.
  // Cues outside give a negative difference, which max turns into 0.
  for (const Cue& cue : film.dialogue) heard += std::max(0.0, std::min(end, cue.end) - std::max(start, cue.start));
  return heard;
}

void checkNarration(const SegmentDraft& s, size_t number, const FilmFacts& film, const WritingOptions& options,
                    std::vector<std::string>& problems) {
  double units = spokenUnits(s.narration);
  // Punctuation costs no units, so a narration made only of marks is empty too. Returning here
  // leaves this as the segment's only narration problem.
  if (units == 0) {
    problems.push_back(fmt::format("第{}段的解说词为空", number));
    return;
  }
  double budget = unitBudget(s.end - s.start, options.speechRate);
  if (units > budget) {
    problems.push_back(fmt::format("第{}段的解说词约{}字，{:.1f}秒内最多能读完{}字，请缩短解说词或加长该段", number,
                                   std::ceil(units), s.end - s.start, budget));
  }
  double cut = nearestCut(film, s.start);
  // Without shots nearestCut can only answer 0, which would fault almost every start, so the test
  // is skipped.
  if (!film.shots.empty() && std::abs(cut - s.start) > kShotTolerance) {
    problems.push_back(
        fmt::format("第{}段的开始时间{:.2f}秒不在镜头切换处（最近的切换在{:.2f}秒）", number, s.start, cut));
  }
}

void checkHeard(const SegmentDraft& s, size_t number, const FilmFacts& film, const WritingOptions& options,
                std::vector<std::string>& problems) {
  if (options.plan == kPlanNarrationOnly) {
    problems.push_back(fmt::format("第{}段是原声段，但“仅解说”方案不能有原声段", number));
  } else if (dialogueInside(film, s.start, s.end) < kLeastHeard) {
    problems.push_back(fmt::format("第{}段是原声段，但{:.2f}–{:.2f}秒没有台词", number, s.start, s.end));
  }
}

}  // namespace

std::vector<std::string> storyboardProblems(const std::vector<SegmentDraft>& segments, const FilmFacts& film,
                                            const WritingOptions& options) {
  std::vector<std::string> problems;
  if (segments.empty()) problems.emplace_back("分镜为空");
  double previousEnd = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    const SegmentDraft& s = segments[i];
    size_t number = i + 1;
    if (!insideFilm(s.start, s.end, film)) {
      problems.push_back(fmt::format("第{}段的时间{:.2f}–{:.2f}秒不在影片的0–{:.2f}秒之内，或结束不晚于开始", number,
                                     s.start, s.end, film.duration));
      // A window with unusable times must not move previousEnd, or it would distort the check of
      // the next one.
      continue;
    }
    if (s.start < previousEnd - kSlack) {
      problems.push_back(fmt::format("第{}段从{:.2f}秒开始，早于上一段的结束{:.2f}秒（顺序错乱或重叠）", number,
                                     s.start, previousEnd));
    }
    // The furthest end so far is kept. With windows 0–10, 2–5 and 6–8, the third is still measured
    // against 10 and reported.
    previousEnd = std::max(previousEnd, s.end);
    // Only 1 means source sound; any other value is checked as narration.
    if (s.ost == 1)
      checkHeard(s, number, film, options, problems);
    else
      checkNarration(s, number, film, options, problems);
  }
  return problems;
}

std::vector<std::string> highlightProblems(const Highlights& highlights, const FilmFacts& film) {
  std::vector<std::string> problems;
  size_t moments = 0;
  for (size_t k = 0; k < highlights.size(); ++k) {
    for (size_t i = 0; i < highlights[k].size(); ++i) {
      const HighlightMoment& m = highlights[k][i];
      // Counted before the checks, so a list of faulty moments is not also reported as empty.
      ++moments;
      if (!insideFilm(m.start, m.end, film)) {
        problems.push_back(fmt::format("{}的第{}项时间{:.2f}–{:.2f}秒不在影片的0–{:.2f}秒之内", kHighlightKinds[k],
                                       i + 1, m.start, m.end, film.duration));
      }
      if (spokenUnits(m.picture) == 0) problems.push_back(fmt::format("{}的第{}项缺少描述", kHighlightKinds[k], i + 1));
    }
  }
  if (moments == 0) problems.emplace_back("没有任何高光片段");
  return problems;
}

}  // namespace mireval::cloud::writing
