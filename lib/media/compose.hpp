// The final composition of a narration video: segment files joined in order, looping background music
// mixed under their sound, ASS subtitles burnt in (fonts from the "fonts" folder of the working
// directory, with the system's fonts as fall-back), written as one MP4. Runs ffmpeg bound to the task's
// context and blocks the calling thread. Compositions may run side by side when their outputs differ.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "base/result.hpp"
#include "config/config.hpp"

namespace mireval::media {

// A file to compose and whether it is known to carry sound; unknown is asked of the file itself.
struct ComposeInput {
  std::string path;
  std::optional<bool> hasSound;
};

// Every composition writes its result under a scratch name in temp/video and moves it to `output` only
// when the tool has finished it: `output` never holds a half-written video (an existing file there is
// replaced only by a complete one).

// One input: re-encodes `input` with the encoder of GetGPUAcceleration(settings), mixing `music` (empty
// = none; looped without end, at `musicVolume` percent, the mix lasting as long as the video's sound) and
// burning in `subtitlePath` (empty = none). An input without sound gets a silent track first. Fails with
// "创建临时文件失败: …" or "视频处理失败: …" (the run's error; "context canceled" when cancelled).
Status ComposeSingleVideo(const ContextPtr& context, const config::Settings& settings, const std::string& input,
                          const std::string& output, const std::string& music, int musicVolume,
                          const std::string& subtitlePath);

// Several inputs, joined through a concat list at temp/video/MD5(output).txt (removed on every way out);
// one input is ComposeSingleVideo; none fails with "没有视频文件". The result is 30 fps, CRF 18, AAC
// 22050 Hz mono. Segment files without sound get a silent track (scratch copies beside the list, removed
// as well). Fails with "创建临时文件失败: …", "写入列表文件失败：…" or "视频处理失败: …".
Status MergeAndProcessVideosSimple(const ContextPtr& context, const config::Settings& settings,
                                   const std::vector<std::string>& inputs, const std::string& output,
                                   const std::string& music, int musicVolume, const std::string& subtitlePath);
// The same, probing only the inputs whose sound is not known.
Status ComposeSegments(const ContextPtr& context, const config::Settings& settings,
                       const std::vector<ComposeInput>& inputs, const std::string& output, const std::string& music,
                       int musicVolume, const std::string& subtitlePath);

// The filter-graph part that burns `subtitlePath` into input 0 as "[vs]": both paths with "\" as "/",
// ":" as "\:", blanks as "\ " and single quotes closed and escaped, inside ass='…:fontsdir=…'.
std::string subtitleFilterPart(const std::string& subtitlePath, const std::string& fontsFolder);
// The working directory joined with "fonts" ("fonts" when the working directory cannot be read).
std::string fontsFolder();

}  // namespace mireval::media
