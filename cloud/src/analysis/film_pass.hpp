// One decoding pass over a stretch of a film that gives both things the analysis needs from its
// picture: the subtitle band, cut out and greyed, at a fixed rate of samples, and the moments where the
// scene changes (ffmpeg's scene score on a small copy of every frame). A film is read as a series of
// such stretches (the client's pieces, or slices of the original), so that a long film never sits in
// memory whole and two stretches can be decoded side by side.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "base/result.hpp"
#include "media/frame_samples.hpp"

namespace mireval::cloud::analysis {

// Where the band lies in the source picture, and the size it is delivered in.
struct BandCut {
  int top{0};
  int height{0};
  int outWidth{0};
  int outHeight{0};

  // The cut for a band of a picture `width` pixels wide, scaled down so the band is at most
  // `maxHeight` pixels tall.
  static BandCut of(int top, int height, int width, int maxHeight = 180);
};

struct Stretch {
  std::string path;
  double offset{0};  // where the file's own time 0 lies on the film's timeline
  double start{0};   // the part of the file read, in its own time
  double length{0};  // 0 = to its end
};

struct StretchPictures {
  std::vector<media::GreyFrame> bands;  // `seconds` on the film's timeline
  std::vector<double> sceneChanges;     // on the film's timeline
};

// Decodes the stretch once. Without a cut only the scene changes are measured.
Result<StretchPictures> readStretch(const Stretch& stretch, const std::optional<BandCut>& cut, double samplesPerSecond,
                                    const ContextPtr& context);

// Slices of at most `sliceSeconds` covering [0, duration) of one file.
std::vector<Stretch> slicesOf(const std::string& path, double duration, double sliceSeconds);

}  // namespace mireval::cloud::analysis
