// Per-segment media work of the narration assembly: cutting a segment out of the source video
// (re-encoded, optionally with a blurred band over the source's own subtitles) and laying the segment's
// speech under the cut. Both run ffmpeg bound to the task's context, block the calling thread, and may
// run for several tasks at once (each writes only its own output). A failure leaves whatever partial
// output the tool wrote; the caller decides what to remove.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "base/result.hpp"

namespace mireval::media {

struct ClipParams {
  int64_t ID{0};
  std::string Input;   // source video
  std::string Output;  // cut file to write
  double Start{0};     // seconds in the source
  double End{0};
  int Blur{0};                        // 1 = blur the band BlurTop..BlurTop+BlurHeight (both non-zero)
  int BlurTop{0};                     // source pixels
  int BlurHeight{0};                  // source pixels; the blur needs a band of at least 40 pixels
  std::optional<std::string> Speech;  // present and non-empty: the cut carries no sound (speech follows)
  std::optional<int> Volume;          // speech volume percent, for the caller's MergeVideoAndAudio
};

// Cuts [Start, End) (times truncated to milliseconds) at 30 fps, CRF 18, preset "slow", with `encoder`
// ("" = "libx264"). Without speech the source sound (if any) is kept as AAC 22050 Hz mono; with speech
// the cut has no audio stream at all. Fails with the run's error unchanged (the argument list is logged),
// "context canceled" when the context is or becomes cancelled.
Status ClipVideoClips(const ContextPtr& context, const ClipParams& params, const std::string& encoder);

// The same cut for a composition that encodes it again: no user ever sees it, so its picture is written
// losslessly with the fastest x264 preset, and only the composition's encode uses the slow preset and
// CRF 18. Where that fast encode fails (other than by cancellation) the cut is made as ClipVideoClips
// makes it. Same sound rules, same failures.
Status ClipScratchCut(const ContextPtr& context, const ClipParams& params, const std::string& encoder);

// A composition's narration segment in one run: the picture of ClipScratchCut with `params.Speech` (which
// must be set) as its sound, AAC 22050 Hz mono at `params.Volume` percent (100 when absent), ending with
// the shorter of picture and speech, written to `output` — what the cut followed by MergeVideoAndAudio
// gives, without a second run. Where the fast run fails (other than by cancellation), those two steps
// run instead with the delivered encoding, through `params.Output`, which is removed afterwards.
Status ClipScratchCutWithSpeech(const ContextPtr& context, const ClipParams& params, const std::string& encoder,
                                const std::string& output);

// One narration segment for ClipScratchCutsWithSpeech: its cut (with `params.Speech` set) and the file
// to write.
struct SpeechCut {
  ClipParams params;
  std::string output;
};

// Each cut exactly as ClipScratchCutWithSpeech makes it, all in one run of the tool: starting the tool
// costs about as much CPU as a short lossless cut, so a composition of many short segments makes a few
// at a time. The run keeps every cut's decoder and encoder open together, so callers bound the count by
// the picture size. Where the shared run fails (other than by cancellation), the cuts are made one by
// one with ClipScratchCutWithSpeech and its fallback; the first failure ends the work.
Status ClipScratchCutsWithSpeech(const ContextPtr& context, const std::vector<SpeechCut>& cuts,
                                 const std::string& encoder);

// Copies the picture of `video` and gives it `speech` (empty = keep the video's own sound, if any) as
// AAC 22050 Hz mono at `volumePercent` (100 = unchanged), ending with the shorter of picture and speech.
// The output's first stream is the audio. Fails with the run's error unchanged.
Status MergeVideoAndAudio(const ContextPtr& context, const std::string& video, const std::string& speech,
                          const std::string& output, int volumePercent);

// A clip's length: both ends truncated to whole milliseconds before subtracting, so 10.0005..12.0004
// lasts exactly 2 s.
double clipLength(double start, double end);

}  // namespace mireval::media
