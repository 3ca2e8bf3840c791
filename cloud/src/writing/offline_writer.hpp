// The embedded writer: a deterministic recap built from the film's own dialogue and shots, without any
// network. Each part of the film gets one segment around its most telling line; the lines said with
// most force are kept in the film's own voice (not for narration-only plans); the windows share the
// target duration. A film without readable dialogue gets segments laid on its shots, narrated from the
// creator's reference copy when there is one, and a message saying that no dialogue was read.
// Stateless: one instance may serve every thread.
#pragma once

#include "writing/writer.hpp"

namespace mireval::cloud::writing {

// Seconds of storyboard when the task names no target.
inline constexpr double kDefaultTarget = 60;
inline constexpr const char* kNoDialogueMessage = "未识别到影片对白，解说依据画面分段生成";

class OfflineWriter final : public Writer {
 public:
  Result<Storyboard> storyboard(const FilmFacts& film, const WritingOptions& options,
                                const ContextPtr& context) override;
  Result<Highlights> highlights(const FilmFacts& film, const ContextPtr& context) override;
};

// The seconds the storyboard lasts: the target, or the default without one, never more than the film.
double storyboardSeconds(double duration, double target);

}  // namespace mireval::cloud::writing
