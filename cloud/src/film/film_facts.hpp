// What the cloud knows about a parsed film, for the writers: its length, its own dialogue with times
// (read from the burnt-in subtitles or heard by speech recognition) and its shot changes.
#pragma once

#include <string>
#include <vector>

namespace mireval::cloud {

struct Cue {
  double start{0};  // seconds from the film's start
  double end{0};
  std::string text;  // one line of dialogue (a two-line subtitle as one line)
};

enum class DialogueSource { None, Subtitles, Speech };

struct FilmFacts {
  double duration{0};
  std::vector<Cue> dialogue;  // in time order, not overlapping
  std::vector<double> shots;  // moments of scene changes, in order, inside (0, duration)
  DialogueSource source{DialogueSource::None};
  std::string note;  // why the dialogue is empty, or which step fell short; empty when all went well
};

}  // namespace mireval::cloud
