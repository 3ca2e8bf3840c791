#include "writing/narration_phrases.hpp"

#include <array>

#include "writing/key_lines.hpp"  // placePhrase
#include "writing/spoken_text.hpp"

namespace mireval::cloud::writing {
namespace {

struct Frame {
  const char* before;  // after the place phrase, before the quote
  const char* after;
};

constexpr std::array<Frame, 6> kLineFrames = {{
    {"，有人说道：「", "」。"},
    {"，一句「", "」道出了眼前的局面。"},
    {"，话锋一转：「", "」。"},
    {"，只听有人开口：「", "」。"},
    {"，对话里说起：「", "」。"},
    {"，有人忍不住说：「", "」。"},
}};

constexpr std::array<const char*, 4> kSceneEndings = {"，画面缓缓展开。", "，镜头一转，场景随之变化。",
                                                      "，故事在画面中继续推进。", "，新的场景出现在眼前。"};

bool endsAsked(const std::string& text) {
  for (const char* mark : {"！", "？", "!", "?", "…"}) {
    if (text.ends_with(mark)) return true;
  }
  return false;
}

}  // namespace

std::string narrateLine(const std::string& line, double fraction, size_t index, double budget) {
  // Phrasing follows the segment's place in the storyboard, so neighbours never share a frame.
  std::string quote = cleanLine(line);
  const Frame& frame = kLineFrames[index % kLineFrames.size()];
  std::string place = placePhrase(fraction, index);
  std::string after = frame.after;
  // "」。" after a question or exclamation reads doubled; the quote's own mark ends the sentence.
  if (after == "」。" && endsAsked(quote)) after = "」";
  std::string head = place + frame.before;
  double frameUnits = spokenUnits(head) + spokenUnits(after);
  if (spokenUnits(quote) + frameUnits <= budget) return head + quote + after;
  constexpr double kShortestQuote = 4;
  if (budget - frameUnits >= kShortestQuote) {
    std::string shortened = shortenToBudget(quote, budget - frameUnits);
    return head + shortened + (endsAsked(shortened) && after == "」。" ? "」" : after);
  }
  return "「" + shortenToBudget(quote, budget) + "」";
}

std::string narrateScene(double fraction, size_t index, double budget) {
  return shortenToBudget(placePhrase(fraction, index) + kSceneEndings[index % kSceneEndings.size()], budget);
}

}  // namespace mireval::cloud::writing
