/*
 * Lists and produces the plot summaries of one material of the caller. Both handlers first look
 * the material up through ownMaterial and then work on the highlights table by account and
 * material. generateSummary returns the newest stored summary unless there is none or the caller
 * sets force; then writeHighlights loads the film, lets the writer chosen by model and channels
 * work on it, and the text is stored as a new row. The checks run before any writing, so a refused
 * request stores nothing.
 */
#include "api/highlights.hpp"

#include "store/material_store.hpp"
#include "api/models.hpp"
#include "store/records.hpp"
#include "writing/highlight_summary.hpp"
#include "writing/task_writing.hpp"
#include "writing/writer_chain.hpp"

namespace mireval::cloud {
namespace {

// The caller's account goes into the lookup with the id, so both handlers report an empty result
// as a missing material.
std::optional<Row> ownMaterial(Services& s, const ApiCall& call) {
  return findMaterial(s.db, call.caller.accountId, call.get<int64_t>("id"));
}

// The summary the model's channels (the offline writer when none is named) write from the film.
Result<std::string> writeHighlights(Services& s, int64_t userid, int64_t videoid, int64_t modelId,
                                    const std::string& channels) {
  auto film = writing::filmOf(s, userid, videoid);
  // A second gate after the duration check in generateSummary: a material can have a duration and
  // still have no film to write from.
  if (!film) return fail(errors::make("素材未解析，请先解析素材"));
  auto written = writing::writerFor(s.settings.config, modelId, channels)->highlights(*film, s.stopping);
  if (!written) return fail(written.error());
  return writing::summaryText(*written);
}

Envelope highlightList(Services& s, const ApiCall& call) {
  auto material = ownMaterial(s, call);
  if (!material) return envelope::failed("素材不存在");
  json::OrderedJson summaries = json::OrderedJson::array();
  for (const Row& row : s.db.query("SELECT summary FROM highlights WHERE userid = ? AND videoid = ? ORDER BY id DESC",
                                   {call.caller.accountId, material->integer("id")})) {
    summaries.push_back(row.text("summary"));
  }
  json::OrderedJson data;
  data["list"] = std::move(summaries);
  return envelope::withData(std::move(data));
}

Envelope generateSummary(Services& s, const ApiCall& call) {
  int64_t userid = call.caller.accountId;
  auto material = ownMaterial(s, call);
  if (!material) return envelope::failed("素材不存在");
  // Written as a negation so that zero, negative values and NaN are all refused.
  if (!(material->real("duration") > 0)) return envelope::failed("素材未解析，请先解析素材");
  int64_t modelId = call.get<int64_t>("model_id");
  // Model and channels are checked before stored summaries are looked at, so an unknown model is
  // refused even when a summary exists.
  if (!modelExists(s.db, modelId)) return envelope::failed("模型不存在");
  if (auto refusal = refusalOfChannels(s.db, modelId, call.get<std::string>("channel"))) {
    return envelope::failed(*refusal);
  }
  int64_t videoid = material->integer("id");
  auto stored = s.db.query("SELECT summary FROM highlights WHERE userid = ? AND videoid = ? ORDER BY id DESC LIMIT 1",
                           {userid, videoid});
  std::string summary;
  // A stored summary is reused whichever model wrote it, since the query does not filter by
  // model_id; force asks for a new one.
  if (!stored.empty() && !call.get<bool>("force")) {
    summary = stored[0].text("summary");
  } else {
    auto written = writeHighlights(s, userid, videoid, modelId, call.get<std::string>("channel"));
    if (!written) return envelope::failed(written.error().message());
    summary = std::move(*written);
    // Adds a row instead of replacing one. The new row has the highest id, so the next call
    // without force returns it and highlightList shows it first.
    s.db.execute("INSERT INTO highlights (userid, videoid, model_id, summary, created_at) VALUES (?, ?, ?, ?, ?)",
                 {userid, videoid, modelId, summary, nowText()});
  }
  json::OrderedJson data;
  data["summary"] = summary;
  return envelope::withData(std::move(data), "提取高光成功");
}

}  // namespace

void registerHighlights(Router& router, Services& s) {
  static constexpr AreaRoute routes[] = {{"/aigc/narrate/gethighlightlist", highlightList},
                                         {"/aigc/narrate/generatesummary", generateSummary}};
  addRoutes(router, s, routes);
}

}  // namespace mireval::cloud
