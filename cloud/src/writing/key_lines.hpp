// Which lines of a film's dialogue carry its story: scores that prefer longer, content-bearing lines
// spoken near a shot change and lines said with force, and the search for the best line of a stretch.
// Pure functions over FilmFacts, thread-safe.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "film/film_facts.hpp"

namespace mireval::cloud::writing {

// Seconds between a line's start and a shot change for the line to count as opening a scene.
inline constexpr double kNearShotSeconds = 1.5;

// How much a line tells: its spoken length (capped, so a speech does not beat a telling line), more
// near a shot change; close to nothing for fillers of one or two syllables.
double lineWeight(const FilmFacts& film, const Cue& cue);
// How much a line wants to be heard in the film's own voice: its weight, more when it is exclaimed or
// asked, less when it is long (a source-sound stretch should stay short).
double lineForce(const FilmFacts& film, const Cue& cue);

// The index of the heaviest line starting inside [from, to) that is not in `taken`; the earlier one on a
// tie. Nothing when the stretch has no such line.
std::optional<size_t> heaviestLine(const FilmFacts& film, double from, double to, const std::set<size_t>& taken = {});

// True when some line of the dialogue has words to read (not only marks or noise).
bool hasReadableDialogue(const FilmFacts& film);

// Where a moment lies in the film, as a narrator says it ("影片开头", "随后", ... "影片结尾");
// `variant` picks among the phrases of the same part.
std::string placePhrase(double fraction, size_t variant);

}  // namespace mireval::cloud::writing
