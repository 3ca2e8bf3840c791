/*
 * Answers which text models and channels exist, and checks a model or channel choice for handlers
 * elsewhere. The two list routes read the models and model_channels tables and return the whole
 * list as a single page. modelExists and refusalOfChannels query the same tables, so an id is
 * judged by what the database holds at that moment.
 */
#include "api/models.hpp"

#include "store/records.hpp"

namespace mireval::cloud {
namespace {

Envelope nameList(Services& s, const ApiCall&) {
  json::OrderedJson items = json::OrderedJson::array();
  static constexpr Column columns[] = {{"id", Column::Integer}, {"name", Column::Text}};
  for (const Row& row : s.db.query("SELECT id, name FROM models ORDER BY id"))
    items.push_back(pickColumns(row, columns));
  // The count is taken before the move, because items may be empty once it has been moved from.
  int64_t total = static_cast<int64_t>(items.size());
  return envelope::page(std::move(items), total);
}

Envelope channelList(Services& s, const ApiCall& call) {
  int64_t modelId = call.get<int64_t>("model_id");
  if (!modelExists(s.db, modelId)) return envelope::failed("模型不存在");
  json::OrderedJson items = json::OrderedJson::array();
  static constexpr Column columns[] = {{"id", Column::Integer}, {"name", Column::Text}, {"status", Column::Integer}};
  // Disabled channels are listed too, with their status; only refusalOfChannels turns them down.
  for (const Row& row : s.db.query("SELECT * FROM model_channels WHERE model_id = ? ORDER BY id", {modelId})) {
    items.push_back(pickColumns(row, columns));
  }
  int64_t total = static_cast<int64_t>(items.size());
  return envelope::page(std::move(items), total);
}

}  // namespace

bool modelExists(Database& db, int64_t modelId) {
  return !db.query("SELECT id FROM models WHERE id = ?", {modelId}).empty();
}

std::optional<std::string> refusalOfChannels(Database& db, int64_t modelId, const std::string& channelsJson) {
  if (channelsJson.empty()) return std::nullopt;
  // With exceptions off, malformed text parses to a discarded value, which is not an array and so
  // gets the parameter refusal.
  auto ids = json::Json::parse(channelsJson, nullptr, false);
  if (!ids.is_array()) return "通道参数错误";
  for (const auto& id : ids) {
    if (!id.is_number_integer()) return "通道参数错误";
    // Matching on both ids means that a channel of another model finds no row and is refused like
    // an unknown one.
    auto rows =
        db.query("SELECT status FROM model_channels WHERE id = ? AND model_id = ?", {id.get<int64_t>(), modelId});
    if (rows.empty() || rows[0].integer("status") == 1) return "所选通道不可用";
  }
  return std::nullopt;
}

void registerModels(Router& router, Services& s) {
  static constexpr AreaRoute routes[] = {{"/aigc/models/namelist", nameList},
                                         {"/aigc/models/channellist", channelList}};
  addRoutes(router, s, routes);
}

}  // namespace mireval::cloud
