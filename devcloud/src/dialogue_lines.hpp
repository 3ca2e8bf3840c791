// The source video's own spoken lines, as the cloud's analysis of a parsed material reports them: a time
// range in the subtitle-file form "HH:MM:SS,mmm" and the line's text. The local cloud has no speech
// recognition, so it lays a fixed pool of film dialogue over the video's length; the ranges always lie
// inside the video, which is what the audio cutter needs to extract real sound.
#pragma once

#include "base/json.hpp"

namespace mireval::devcloud {

// One line about every seven seconds, each 2.5 to 4.5 seconds long; none for a video shorter than 3 s.
json::OrderedJson dialogueLines(double durationSeconds);

}  // namespace mireval::devcloud
