// Turns what was seen in the band, sample by sample, into dialogue cues: consecutive samples of the same
// line become one cue from its first to its last sighting, readings of one line that differ by a
// character or two (a noisy background, a compression artefact) count as that line, and a line seen in
// a single sample, read with low confidence or as a string of symbols is dropped rather than guessed at.
// Pure; safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "film/film_facts.hpp"
#include "analysis/line_reader.hpp"

namespace mireval::cloud::analysis {

struct BandSample {
  double seconds{0};
  bool text{false};                // the band showed something worth reading
  bool sameAsPrevious{false};      // ... and it was the previous sample's picture of text again
  std::optional<Reading> reading;  // when it was read (the first sample of every new picture of text)
};

std::vector<Cue> buildCues(const std::vector<BandSample>& samples, double interval);

// 0..1: one minus the edit distance (in characters) over the longer length.
double textSimilarity(const std::string& a, const std::string& b);

// Whether a reading looks like language rather than noise.
bool plausibleReading(const Reading& reading);

}  // namespace mireval::cloud::analysis
