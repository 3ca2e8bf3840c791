// The offline script writer: turns a material's duration and the task's reference copy ("introduce")
// into a storyboard of narration segments with some source-sound segments between them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services.hpp"
#include "task_store.hpp"

namespace mireval::devcloud {

// Sentences of the text, each with its closing mark, split after 。！？；… ! ? ; a line break, and a
// "." followed by a blank or the end. Blank pieces are dropped.
std::vector<std::string> splitSentences(std::string_view text);

// The storyboard over [0, duration]: consecutive stretches of equal length, one per narration sentence
// (numbered placeholders without sentences; at most one sentence per 3 seconds, extra sentences are
// joined), with a source-sound segment after every third narration unless plan is 2 (narration only).
// Times are rounded to milliseconds. Empty for a duration that is not positive. A positive `target`
// shorter than the duration shortens every stretch in proportion, so that together they last `target`
// seconds while still spreading over the whole video.
std::vector<SegmentDraft> writeStoryboard(double duration, std::string_view introduce, int64_t plan,
                                          double target = 0);

// Marks the task GENING now, then in the background writes its storyboard (GENOK, or FAIL when the
// material's duration is unknown), announcing each change; with `clipAfter` it then sends "clipTask"
// with "speek" true. A task whose status left GENING meanwhile (stopped) keeps that status and is not
// sent. Thread-safe.
void startScriptWriter(Services& services, int64_t userid, int64_t taskid, bool clipAfter);

}  // namespace mireval::devcloud
