// The cloud's storyboard writers: from what is known of a film (its dialogue with times, its shot
// changes, its length) and the task's options, the storyboard of narration and source-sound segments,
// and the film's plot highlights. Implementations: the offline writer (deterministic, no network) and
// a writer over an OpenAI-compatible chat endpoint; a chain of channels tries them in order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "film/film_facts.hpp"
#include "base/context.hpp"
#include "base/result.hpp"
#include "store/task_store.hpp"

namespace mireval::cloud::writing {

// What the task asks of its storyboard.
struct WritingOptions {
  std::string introduce;   // the creator's reference copy
  std::string describe;    // the narration style the page sent
  int64_t plan{0};         // 1 narration and source sound, 2 narration only, 3 subtitled narration
  double target{0};        // seconds the storyboard's windows should last together; 0 = the default
  double speechRate{1.0};  // the voice's rate, 1.0 = normal
};

inline constexpr int64_t kPlanNarrationOnly = 2;

struct Storyboard {
  std::vector<SegmentDraft> segments;  // in film order, inside the film, not overlapping
  std::string message;                 // what the creator should know about it; empty when all went well
};

struct HighlightMoment {
  double start{0};
  double end{0};
  std::string picture;  // what happens there, in Chinese
};

// The four kinds of the highlight list, in the order of kHighlightKinds.
inline constexpr std::array<const char*, 4> kHighlightKinds = {"highlight", "pain", "romance", "twist"};
using Highlights = std::array<std::vector<HighlightMoment>, kHighlightKinds.size()>;

class Writer {
 public:
  virtual ~Writer() = default;

  // Blocking; callable from any thread, never from a request's own thread. Fails with a Chinese text fit
  // for the task's message (never a key); with the error code "canceled" when `context` was cancelled.
  virtual Result<Storyboard> storyboard(const FilmFacts& film, const WritingOptions& options,
                                        const ContextPtr& context) = 0;
  virtual Result<Highlights> highlights(const FilmFacts& film, const ContextPtr& context) = 0;
};

}  // namespace mireval::cloud::writing
