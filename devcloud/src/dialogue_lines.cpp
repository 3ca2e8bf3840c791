/*
 * Lays lines from the pool over a video's length at a fixed spacing, starting again from the first
 * line after twelve.
 */
#include "dialogue_lines.hpp"

#include <array>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

namespace mireval::devcloud {
namespace {

constexpr std::array<std::string_view, 12> kPool{
    "你终于回来了，我等了你整整三年。",     "这件事你别管了，我自己能处理。",
    "师父说过，真正的高手从不轻易出手。",   "如果当初我没有离开，会不会不一样？",
    "快走！他们马上就要追上来了。",         "这封信你一定要亲手交给将军。",
    "我不相信命运，我只相信我自己。",       "今天的事情，谁也不许说出去。",
    "你看，那边的灯火就是我们的家。",       "对不起，我骗了你这么久。",
    "只要我们在一起，什么都不怕。",         "明天天一亮，我们就出发。",
};
constexpr double kSpacing = 7.0;
constexpr double kShortest = 2.5;

// Rounding to whole milliseconds comes before the split, so 59.9996 carries over to 00:01:00,000.
std::string timeText(double seconds) {
  auto millis = static_cast<long long>(std::llround(seconds * 1000));
  return fmt::format("{:02}:{:02}:{:02},{:03}", millis / 3'600'000, millis / 60'000 % 60, millis / 1000 % 60,
                     millis % 1000);
}

}  // namespace

json::OrderedJson dialogueLines(double durationSeconds) {
  json::OrderedJson lines = json::OrderedJson::array();
  for (size_t i = 0;; ++i) {
    double start = 0.5 + static_cast<double>(i) * kSpacing;
    // The end is capped 0.2 s before the video's, and that cap ends the loop. At 10 s the second
    // line would run from 7.5 to 9.8, under 2.5 s, so only the first remains.
    double end = std::min(start + kShortest + static_cast<double>(i % 5) * 0.5, durationSeconds - 0.2);
    if (end - start < kShortest) break;
    lines.push_back({{"start", timeText(start)}, {"end", timeText(end)}, {"text", kPool[i % kPool.size()]}});
  }
  return lines;
}

}  // namespace mireval::devcloud
