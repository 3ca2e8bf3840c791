// What a storyboard (or highlight list) written elsewhere must satisfy before it is stored, as a list
// of problems in Chinese, fit to be shown to the model that wrote it and, in short, to the creator.
// Pure functions, thread-safe.
#pragma once

#include <string>
#include <vector>

#include "writing/writer.hpp"

namespace mireval::cloud::writing {

// Seconds a narration window's start may lie from a shot change (or the film's start).
inline constexpr double kShotTolerance = 1.5;

// Every window inside the film, in order and not overlapping; narration windows starting on or near a
// shot change (when the film has shots) with a narration that can be spoken inside them at the
// options' rate; source-sound windows only where the film has dialogue and never for a narration-only
// plan. Empty when the storyboard is sound.
std::vector<std::string> storyboardProblems(const std::vector<SegmentDraft>& segments, const FilmFacts& film,
                                            const WritingOptions& options);

// Every moment inside the film with a description; at least one moment in all.
std::vector<std::string> highlightProblems(const Highlights& highlights, const FilmFacts& film);

}  // namespace mireval::cloud::writing
