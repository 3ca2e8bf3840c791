/*
 * Turns stored rows and form fields into a writer's two inputs, FilmFacts and WritingOptions.
 * filmOf tries the cheapest complete source first and opens the media file last; speechRateOf
 * resolves the voice rate for writingOptionsOf in a similar chain of fallbacks.
 */
#include "writing/task_writing.hpp"

#include "analysis/film_store.hpp"
#include "store/material_store.hpp"
#include "speech/speech.hpp"

namespace mireval::cloud::writing {
namespace {

double positiveOr(double value, double fallback) {
  // NaN fails the comparison as well and yields the fallback.
  return value > 0 ? value : fallback;
}

// The rate the narration will be spoken at: the voice settings' own, else the task's.
double speechRateOf(const json::Json& fields) {
  // With exceptions switched off, malformed text gives a discarded value, which is not an object
  // and so leads to the task's rate.
  auto deploy = json::Json::parse(fields.value("voicedeploy", std::string{}), nullptr, false);
  double taskRate = fields.value("voicerate", 0.0);
  if (!deploy.is_object() || !deploy.contains("voicerate") || !deploy["voicerate"].is_number()) {
    return positiveOr(taskRate, 1.0);
  }
  return positiveOr(deploy["voicerate"].get<double>(), positiveOr(taskRate, 1.0));
}

}  // namespace

std::optional<FilmFacts> filmOf(Services& s, int64_t userid, int64_t materialId) {
  auto material = findMaterial(s.db, userid, materialId);
  if (!material) return std::nullopt;
  auto facts = loadFilmFacts(s.db, userid, materialId);
  // Facts without a positive duration are passed over entirely; the film built below then has a
  // duration but no dialogue or shots from them.
  if (facts && facts->duration > 0) return facts;
  FilmFacts film;
  film.duration = material->real("duration");
  if (!(film.duration > 0)) {
    auto measured = probeDuration(material->text("path"));
    if (!measured) return std::nullopt;
    film.duration = *measured;
  }
  return film;
}

WritingOptions writingOptionsOf(const json::Json& fields) {
  return {.introduce = fields.value("introduce", std::string{}),
          .describe = fields.value("describe", std::string{}),
          .plan = fields.value("plan", int64_t{0}),
          .target = static_cast<double>(fields.value("duration", int64_t{0})),
          .speechRate = speechRateOf(fields)};
}

}  // namespace mireval::cloud::writing
