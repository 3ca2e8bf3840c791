// The cloud's understanding of one film, run when a material is parsed: its dialogue, read from the
// burnt-in subtitles by OCR (the band found first, then sampled about twice a second) or, when that
// finds nothing and an endpoint is configured, heard by speech recognition; and its shot changes, from
// the same decoding pass. The original film is read when this machine can read it (its picture is far
// better than the upload copy), else the client's uploaded pieces and sound. A step that fails is
// logged with its reason and the facts carry what the other steps found. Blocks for as long as the
// film takes (minutes for a long one); cancelling the context stops it at the next stretch.
#pragma once

#include <string>
#include <vector>

#include "film/film_facts.hpp"
#include "base/context.hpp"
#include "base/result.hpp"
#include "options/config_file.hpp"

namespace mireval::cloud::analysis {

struct FilmFiles {
  std::string original;             // the path the client recorded; may not exist on this machine
  std::vector<std::string> pieces;  // the uploaded picture pieces as stored, in film order
  std::string sound;                // the uploaded sound as stored; empty when none came
  double duration{0};               // as the client measured it
};

struct AnalysisRun {
  AnalysisSettings settings;
  std::string scratchDir;  // for the sound handed to speech recognition
  int workers{2};          // stretches decoded and read side by side
  ContextPtr context;
};

// Fails only when cancelled.
Result<FilmFacts> analyseFilm(const FilmFiles& files, const AnalysisRun& run);

}  // namespace mireval::cloud::analysis
