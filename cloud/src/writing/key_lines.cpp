/*
 * Scores dialogue lines by length, nearness to a shot and exclamation, and picks the heaviest
 * within a stretch of film. heaviestLine ranks by lineWeight, on which lineForce builds a second
 * score that favours short, exclaimed lines. placePhrase separately turns a position in the film
 * into a spoken phrase.
 */
#include "writing/key_lines.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "writing/spoken_text.hpp"

namespace mireval::cloud::writing {
namespace {

constexpr double kTellingUnits = 24;  // longer lines tell no more
constexpr double kFillerUnits = 3;
constexpr double kNearShotBonus = 4;
constexpr double kExclaimBonus = 6;
constexpr double kHeardUnits = 16;  // lines longer than this lose force

bool nearShot(const FilmFacts& film, double t) {
  // Needs film.shots in ascending order; then the first shot at or after the window's start is the
  // only one to test.
  auto after = std::ranges::lower_bound(film.shots, t - kNearShotSeconds);
  return after != film.shots.end() && *after <= t + kNearShotSeconds;
}

bool exclaimed(const std::string& text) {
  for (std::string_view mark : {"！", "？", "!", "?"}) {
    if (text.find(mark) != std::string::npos) return true;
  }
  return false;
}

// Entries must ascend by until, as placePhrase takes the first match. The last bound is above 1 so
// that a fraction of exactly 1.0 still matches.
struct PlacePhrases {
  double until;  // the part of the film, as a fraction of its length
  std::array<const char*, 3> phrases;
};

constexpr PlacePhrases kPlaces[] = {
    {0.12, {"影片开头", "故事一开场", "开场不久"}},     {0.40, {"随后", "接下来", "没过多久"}},
    {0.65, {"剧情过半", "故事进行到一半", "就在这时"}}, {0.88, {"紧接着", "事情越闹越大", "故事后段"}},
    {1.01, {"影片结尾", "故事的最后", "临近尾声"}},
};

}  // namespace

double lineWeight(const FilmFacts& film, const Cue& cue) {
  double units = spokenUnits(cue.text);
  // Filler scores below any full line but above zero, so it can still be picked when nothing
  // better is there: 2 units give 0.2.
  if (units < kFillerUnits) return units * 0.1;
  return std::min(units, kTellingUnits) + (nearShot(film, cue.start) ? kNearShotBonus : 0);
}

double lineForce(const FilmFacts& film, const Cue& cue) {
  double weight = lineWeight(film, cue);
  double units = spokenUnits(cue.text);
  double tooLong = std::max(0.0, units - kHeardUnits);
  // From 16 to 24 units the penalty cancels the growing weight, and beyond that the force falls.
  // An exclaimed line of 30 units near a shot gets 24 + 4 + 6 - 14 = 20, one of 16 units gets 26.
  // Very long lines can go below zero.
  return weight + (exclaimed(cue.text) ? kExclaimBonus : 0) - tooLong;
}

std::optional<size_t> heaviestLine(const FilmFacts& film, double from, double to, const std::set<size_t>& taken) {
  std::optional<size_t> best;
  double bestWeight = 0;
  for (size_t i = 0; i < film.dialogue.size(); ++i) {
    const Cue& cue = film.dialogue[i];
    // The stretch includes from but not to, so adjoining stretches never share a line. taken holds
    // indexes into film.dialogue, and the caller adds the result itself.
    if (cue.start < from || cue.start >= to || taken.contains(i)) continue;
    double weight = lineWeight(film, cue);
    if (weight <= 0) continue;  // nothing readable
    // The strict comparison lets the earliest of equally heavy lines win.
    if (!best || weight > bestWeight) best = i, bestWeight = weight;
  }
  return best;
}

bool hasReadableDialogue(const FilmFacts& film) {
  return std::ranges::any_of(film.dialogue, [](const Cue& cue) { return spokenUnits(cue.text) > 0; });
}

std::string placePhrase(double fraction, size_t variant) {
  for (const PlacePhrases& place : kPlaces) {
    // A fraction on a bound belongs to the next part, and variant wraps around: 0.5 with variant 4
    // gives the third part's second phrase.
    if (fraction < place.until) return place.phrases[variant % place.phrases.size()];
  }
  return kPlaces[std::size(kPlaces) - 1].phrases[0];
}

}  // namespace mireval::cloud::writing
