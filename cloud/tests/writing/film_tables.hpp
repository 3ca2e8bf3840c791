// Small films for the writers' tests, as the analysis would describe them: a dialogue-rich story, a
// film without dialogue, a very short film.
#pragma once

#include "film/film_facts.hpp"

namespace mireval::cloud::test {

// 90 seconds, a line every few seconds, a shot change every 7.5 seconds.
inline FilmFacts storyFilm() {
  FilmFacts film{.duration = 90, .dialogue = {}, .shots = {}, .source = DialogueSource::Subtitles, .note = {}};
  const char* lines[] = {
      "嗯",
      "林夏终于回到了海边的小镇",
      "你怎么现在才回来？",
      "我收到了父亲留下的一封信",
      "信里说灯塔下面埋着一个秘密",
      "好的",
      "村长不许任何人靠近那座灯塔",
      "原来当年的大火不是意外！",
      "我不会再让你一个人离开",
      "阿明一直在等你，他很喜欢你",
      "别去！那里太危险了",
      "真相就藏在父亲的日记里",
      "对不起，是我骗了你们所有人",
      "灯塔重新亮了起来",
      "我们一起回家吧",
  };
  double t = 1;
  for (const char* text : lines) {
    film.dialogue.push_back({t, t + 2.5, text});
    t += 5.8;
  }
  for (double shot = 7.5; shot < 90; shot += 7.5) film.shots.push_back(shot);
  return film;
}

inline FilmFacts silentFilm() {
  return {.duration = 48,
          .dialogue = {},
          .shots = {6, 13, 20.5, 31, 40},
          .source = DialogueSource::None,
          .note = "画面中没有字幕"};
}

inline FilmFacts shortFilm() {
  return {.duration = 4,
          .dialogue = {{0.5, 3.2, "快跑，他们来了！"}},
          .shots = {},
          .source = DialogueSource::Subtitles,
          .note = {}};
}

}  // namespace mireval::cloud::test
