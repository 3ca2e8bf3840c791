// The ASS subtitle script (v4.00+) of a narration video: one style "Default" built from the task's
// subtitle settings and one Dialogue line per subtitle line. Pure functions; none fails; thread-safe as
// long as each call has its own Subtitle record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "media/probe.hpp"
#include "media/subtitle_layout.hpp"

namespace mireval::media {

inline constexpr const char* kDefaultSubtitleFont = "阿里巴巴普惠体 3.0 55 Regular";

// How the narration subtitles look and where they sit (the task's "subtitle" JSON text).
struct Subtitle {
  std::string Font;         // "font"; empty = kDefaultSubtitleFont
  int FontSize{0};          // "fontsize", relative to a largest frame side of 1600 pixels
  std::string Position;     // "position": top center left right lower bottom customize nosubtitle
  double PositionY{0};      // "positionY", percent of the frame height
  std::string Color;        // "color", "#RRGGBB"
  std::string StrokeColor;  // "stroke_color"
  int StrokeWidth{0};       // "stroke_width"
  std::string BgColor;      // "bg_color"; empty or "transparent" = none
  int Blur{0};              // "blur": 1 = blur a band of the source picture
  int BlurTop{0};           // "blurtop", source pixels
  int BlurHeight{0};        // "blurheight", source pixels
};
void from_json(const json::Json& j, Subtitle& s);
void to_json(json::OrderedJson& j, const Subtitle& s);

// "#RRGGBB" or "RRGGBB" (hex digits) as "&H00BBGGRR", digits' case kept; anything else (empty,
// "transparent", malformed) "&H00000000".
std::string ConvertColor(std::string_view color);

// Removes ? , . 、 ; : ! … ？ ， 。 ； ： ！ " “ ” ' ‘ ’ and the blank everywhere.
std::string filterPunctuationAndSpecialChars(std::string_view text);

// With `header`: the [Script Info], [V4+ Styles] and [Events] sections for a PlayRes of the target size
// (TargetW/TargetH, or W/H where those are 0), then the Dialogue lines; without: the Dialogue lines only.
// Every line ends with a line feed (no header and no lines: a single line feed). With the header the
// record is completed in place: an empty Font becomes the default font and Position "lower" sets
// PositionY to 30. Line texts lose undecodable bytes and the filtered punctuation; `fade` adds a 500 ms
// fade in and out.
std::string CreateCustomASS(bool header, const std::vector<SubtitleLine>& lines, Subtitle& style,
                            const VideoInfo& video, bool fade);

}  // namespace mireval::media
