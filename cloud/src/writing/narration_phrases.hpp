// The offline writer's sentences: third-person narration about a line of the film's dialogue, quoting
// the line's own words, or about a stretch that has none. Phrasing varies deterministically with the
// segment's index; every sentence fits its budget of spoken units (spoken_text.hpp).
// Pure functions, thread-safe.
#pragma once

#include <cstddef>
#include <string>

namespace mireval::cloud::writing {

// About `line`, heard at `fraction` (0..1) of the film.
std::string narrateLine(const std::string& line, double fraction, size_t index, double budget);

// About a stretch without readable dialogue at `fraction` of the film.
std::string narrateScene(double fraction, size_t index, double budget);

}  // namespace mireval::cloud::writing
