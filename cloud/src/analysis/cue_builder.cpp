/*
 * Folds time-ordered band samples into cues in three passes: neighbouring samples gather into
 * groups, groups split by a short gap are joined, and groups sighted often enough become cues. A
 * group keeps its plausible readings and lets them vote, so one misread sample does not decide the
 * text. Edit distance tells whether two readings are one line, both while gathering and while
 * joining. Samples must come in film order, because a group is compared only with the one before
 * it.
 */
#include "analysis/cue_builder.hpp"

#include <algorithm>
#include <map>

#include "media/utf8_text.hpp"

namespace mireval::cloud::analysis {
namespace {

constexpr int kMinConfidence = 50;
constexpr double kMinWordShare = 0.6;  // of the characters: letters, digits, Han
constexpr int kMinWordChars = 2;
constexpr double kSameLine = 0.7;  // similarity from which two readings are one line
constexpr std::size_t kMinSightings = 2;

bool isWordChar(char32_t c) {
  // The c < 0x80 test must come before std::isalnum, whose argument has to fit an unsigned char.
  return media::isHan(c) || (c < 0x80 && std::isalnum(static_cast<int>(c))) || (c >= 0xC0 && c < 0x2E80);
}

std::vector<char32_t> codes(const std::string& text) {
  std::vector<char32_t> out;
  for (const auto& c : media::splitUtf8(text)) out.push_back(c.code);
  return out;
}

// One line as it was seen: its sightings and what each reading said.
struct Group {
  double first{0};
  double last{0};
  std::size_t sightings{0};
  std::vector<Reading> readings;

  // The reading given most often, the most confident among equals.
  const Reading* best() const {
    std::map<std::string, int> votes;
    for (const auto& r : readings) ++votes[r.text];
    const Reading* chosen = nullptr;
    for (const auto& r : readings) {
      if (!chosen || votes[r.text] > votes[chosen->text] ||
          (votes[r.text] == votes[chosen->text] && r.confidence > chosen->confidence)) {
        chosen = &r;
      }
    }
    // Points into readings, so it holds only until that vector changes; null when there are no
    // readings.
    return chosen;
  }
};

bool sameLine(const Group& group, const Reading& reading) {
  const Reading* best = group.best();
  return best && textSimilarity(best->text, reading.text) >= kSameLine;
}

}  // namespace

double textSimilarity(const std::string& a, const std::string& b) {
  auto x = codes(a);
  auto y = codes(b);
  if (x.empty() && y.empty()) return 1;
  // One row of the distance table is enough, since diagonal keeps the value that row[j]
  // overwrites. "hello" against "hallo" ends at 1, which gives 1 - 1/5 = 0.8 and passes kSameLine.
  std::vector<std::size_t> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return 1.0 - static_cast<double>(row[y.size()]) / static_cast<double>(std::max(x.size(), y.size()));
}

bool plausibleReading(const Reading& reading) {
  if (reading.confidence < kMinConfidence) return false;
  int words = 0;
  int visible = 0;
  for (char32_t c : codes(reading.text)) {
    if (media::isSpace(c)) continue;
    ++visible;
    words += isWordChar(c);
  }
  // "ab--" fails: 2 word characters are fewer than 0.6 * 4 = 2.4. The minimum count also turns
  // away text with nothing visible in it.
  return words >= kMinWordChars && words >= kMinWordShare * visible;
}

std::vector<Cue> buildCues(const std::vector<BandSample>& samples, double interval) {
  std::vector<Group> groups;
  bool open = false;  // the last group may still grow
  for (const BandSample& sample : samples) {
    if (!sample.text) {
      open = false;
      continue;
    }
    // open is tested first because groups.back() needs a group to exist.
    const bool continues =
        open && (sample.sameAsPrevious || (sample.reading && sameLine(groups.back(), *sample.reading)));
    if (!continues) {
      // A new picture of text that was not (or could not be) read starts nothing.
      if (!sample.reading || !plausibleReading(*sample.reading)) {
        open = false;
        continue;
      }
      groups.push_back(Group{.first = sample.seconds, .last = sample.seconds, .sightings = 0, .readings = {}});
      open = true;
    }
    Group& group = groups.back();
    group.last = sample.seconds;
    ++group.sightings;
    // An implausible reading inside an open group still counts as a sighting but gets no vote.
    if (sample.reading && plausibleReading(*sample.reading)) group.readings.push_back(*sample.reading);
  }
  // A line missed in one sample (a flash of the scene behind it) is still one line.
  std::vector<Group> joined;
  for (Group& group : groups) {
    // With an interval of 0.5, groups ending at 10.0 and starting at 11.0 may join, as only the
    // sample at 10.5 is missing. The small addend absorbs rounding in the times.
    const bool resumes = !joined.empty() && group.first - joined.back().last <= 2 * interval + 1e-6 && group.best() &&
                         sameLine(joined.back(), *group.best());
    if (!resumes) {
      joined.push_back(std::move(group));
      continue;
    }
    Group& previous = joined.back();
    previous.last = group.last;
    previous.sightings += group.sightings;
    previous.readings.insert(previous.readings.end(), group.readings.begin(), group.readings.end());
  }
  std::vector<Cue> cues;
  for (const Group& group : joined) {
    // Counted after joining, so two single sightings around a gap still make a cue.
    if (group.sightings < kMinSightings) continue;
    const Reading* best = group.best();
    if (!best) continue;
    // Half an interval is added on each side: sightings from 10.0 to 12.0 at 0.5 apart give 9.75
    // to 12.25, and a new line first seen at 12.5 starts just there.
    cues.push_back(
        Cue{.start = std::max(0.0, group.first - interval / 2), .end = group.last + interval / 2, .text = best->text});
  }
  return cues;
}

}  // namespace mireval::cloud::analysis
