/*
 * Answers the two highlight endpoints from the highlights table and composes new summaries without
 * calling a model. Both handlers first look up the caller's material. generateSummary() then
 * reuses the latest stored summary or has writeHighlightSummary() make one from the material's id
 * and duration, and stores it for highlightList() to show.
 */
#include "highlights.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "material_store.hpp"
#include "models_api.hpp"
#include "records.hpp"

namespace mireval::devcloud {
namespace {

struct Category {
  const char* key;
  std::array<const char*, 3> pictures;
};

constexpr Category kCategories[] = {
    {"highlight", {"主角当众揭穿反派的阴谋，全场哗然", "绝境之中主角奋起反击，局势瞬间逆转", "多年隐忍终于爆发，主角一战成名"}},
    {"pain", {"女主被误会后独自在雨中哭泣", "亲人离世，主角跪在病床前痛不欲生", "被最信任的人背叛，主角心灰意冷"}},
    {"romance", {"两人在天台上相视一笑，气氛暧昧", "男主为女主挡下危险，两人四目相对", "月光下的告白，女主红着脸转过头"}},
    {"twist", {"幕后黑手竟是身边最亲近的人", "一封旧信揭开身世之谜", "看似意外的事故原来早有预谋"}},
};

// Minutes do not roll over into hours: 75.5 gives 01:15.500 and 3725 gives 62:05.000. The width of
// 6 covers the point and three decimals.
std::string minutesSeconds(double seconds) {
  double whole = std::floor(seconds / 60);
  return fmt::format("{:02}:{:06.3f}", static_cast<int64_t>(whole), seconds - whole * 60);
}

json::OrderedJson item(double start, double end, const char* picture) {
  json::OrderedJson j;
  j["start"] = minutesSeconds(start);
  j["end"] = minutesSeconds(end);
  j["picture"] = picture;
  return j;
}

std::optional<Row> ownMaterial(Services& s, const ApiCall& call) {
  return findMaterial(s.db, call.caller.accountId, call.get<int64_t>("id"));
}

// A material without summaries gives an empty list, not a failure.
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
  // A NULL duration reads as 0, so a material whose length is not known yet stops here, before it
  // could be divided into slots.
  if (!(material->real("duration") > 0)) return envelope::failed("素材未解析，请先解析素材");
  int64_t modelId = call.get<int64_t>("model_id");
  // The model and channel are checked and the model is recorded with the row, but neither
  // influences the text.
  if (!modelExists(s.db, modelId)) return envelope::failed("模型不存在");
  if (auto refusal = refusalOfChannels(s.db, modelId, call.get<std::string>("channel"))) {
    return envelope::failed(*refusal);
  }
  int64_t videoid = material->integer("id");
  auto stored = s.db.query("SELECT summary FROM highlights WHERE userid = ? AND videoid = ? ORDER BY id DESC LIMIT 1",
                           {userid, videoid});
  std::string summary;
  // With force a new row is added and the old ones stay, so the list can hold the same text more
  // than once.
  if (!stored.empty() && !call.get<bool>("force")) {
    summary = stored[0].text("summary");
  } else {
    summary = writeHighlightSummary(videoid, material->real("duration"));
    s.db.execute("INSERT INTO highlights (userid, videoid, model_id, summary, created_at) VALUES (?, ?, ?, ?, ?)",
                 {userid, videoid, modelId, summary, nowText()});
  }
  json::OrderedJson data;
  data["summary"] = summary;
  return envelope::withData(std::move(data), "提取高光成功");
}

}  // namespace

std::string writeHighlightSummary(int64_t materialId, double duration) {
  // Two moments per category, spread over the whole video and never past its end.
  constexpr int kPerCategory = 2;
  // Four categories with two moments each make 8 slots. A moment fills at most 80% of its slot and
  // never more than 8 s, which leaves a pause before the next: 80 s gives slots of 10 s and
  // moments of 8 s, 40 s gives 5 and 4.
  constexpr int kSlots = static_cast<int>(std::size(kCategories)) * kPerCategory;
  double slot = duration / kSlots;
  double length = std::min(8.0, slot * 0.8);
  json::OrderedJson summary;
  int index = 0;
  for (const Category& category : kCategories) {
    json::OrderedJson items = json::OrderedJson::array();
    for (int i = 0; i < kPerCategory; ++i, ++index) {
      // The categories take turns over the slots, so each one reaches into every part of the story.
      int position = i * static_cast<int>(std::size(kCategories)) + (index / kPerCategory);
      // index / kPerCategory is the category's number, so the first category takes slots 0 and 4
      // and the last takes 3 and 7. In an 80 s video those start at 0 and 40 s, and at 30 and 70
      // s.
      double start = std::round(slot * position * 1000) / 1000;
      // Consecutive ids modulo 3 give a category two different pictures: material 5 gets the third
      // and then the first.
      const char* picture = category.pictures[static_cast<size_t>(materialId + i) % category.pictures.size()];
      items.push_back(item(start, std::min(duration, start + length), picture));
    }
    // The ordered JSON type keeps the categories in the order of the table.
    summary[category.key] = std::move(items);
  }
  return summary.dump();
}

void registerHighlights(Router& router, Services& s) {
  static constexpr AreaRoute routes[] = {{"/aigc/narrate/gethighlightlist", highlightList},
                                         {"/aigc/narrate/generatesummary", generateSummary}};
  addRoutes(router, s, routes);
}

}  // namespace mireval::devcloud
