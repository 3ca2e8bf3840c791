/*
 * Keeps the caller's video materials and their classes, and starts their analysis. The handlers
 * tie their queries to the caller's account, either in the WHERE clause or through findMaterial
 * beforehand. parse records the uploaded files and the running state, announces it, and then hands
 * the work to startParse; remove and clearAll cancel that work through s.parses. update and parse
 * call pushMaterial after writing, because it reads the record back from the database to send it
 * to the account's connections.
 */
#include "api/materials.hpp"

#include <filesystem>

#include "analysis/film_store.hpp"
#include "analysis/material_analysis.hpp"
#include "store/material_store.hpp"
#include "store/records.hpp"

namespace mireval::cloud {
namespace {

// The parsestatus at which detail loads the lines of a video; parse sets 1 while the work is under
// way.
constexpr int64_t kParsed = 2;

void pushMaterial(Services& s, int64_t userid, int64_t id) {
  s.hub.send(userid, PushType::ChangeMaterial, materialOf(s.db, userid, id));
}

Envelope add(Services& s, const ApiCall& call) {
  // An absent type becomes 1, so it is stored with a type that the list filter can select.
  MaterialDraft draft{.remarks = call.get<std::string>("remarks"),
                      .path = call.get<std::string>("path"),
                      .classid = call.get<int64_t>("classid"),
                      .type = call.has("type") ? call.get<int64_t>("type") : 1};
  if (draft.path.empty()) return envelope::failed("请选择视频文件");
  // Duplicates are found by the exact path text within one account; another account may add the
  // same path.
  if (!s.db.query("SELECT id FROM materials WHERE userid = ? AND path = ?", {call.caller.accountId, draft.path})
           .empty()) {
    return envelope::failed("该视频已存在");
  }
  // The stem drops only the last extension: "/films/a.b.mp4" becomes "a.b". The name is sent back
  // because the client may not have given one.
  if (draft.remarks.empty()) draft.remarks = std::filesystem::path(draft.path).stem().string();
  int64_t id = createMaterial(s.db, call.caller.accountId, draft);
  json::OrderedJson data;
  data["id"] = id;
  data["remarks"] = draft.remarks;
  return envelope::withData(std::move(data), "添加成功");
}

Envelope list(Services& s, const ApiCall& call) {
  Paging paging = pagingOf(call);
  std::string keyword = call.get<std::string>("keyword");
  std::string like = "%" + keyword + "%";
  int64_t type = call.get<int64_t>("type");
  int64_t classid = call.get<int64_t>("classid");
  // Type 0, classid 0 or an empty keyword makes its own condition true and so switches that filter
  // off. This is why those values are bound more than once; the order of the list must follow the
  // eight placeholders.
  auto page = queryPage(s.db, "materials",
                        "userid = ? AND (? = 0 OR type = ?) AND (? = 0 OR classid = ?)"
                        " AND (? = '' OR remarks LIKE ? OR path LIKE ?)",
                        {call.caller.accountId, type, type, classid, classid, keyword, like, like}, "id DESC", paging);
  json::OrderedJson items = json::OrderedJson::array();
  for (const Row& row : page.rows) items.push_back(materialRecord(row));
  return envelope::page(std::move(items), page.total);
}

Envelope detail(Services& s, const ApiCall& call) {
  auto material = materialOf(s.db, call.caller.accountId, call.get<int64_t>("id"));
  if (material.is_null()) return envelope::failed("素材不存在");
  // Only an analysed video has its lines.
  bool parsed = material.value("parsestatus", int64_t{0}) == kParsed;
  // Without facts, scripts is sent as an empty array, so clients find an array in either case.
  auto facts = parsed ? loadFilmFacts(s.db, call.caller.accountId, call.get<int64_t>("id")) : std::nullopt;
  json::OrderedJson data;
  // Moved only here, after parsed has been read from it.
  data["video"] = std::move(material);
  data["scripts"] = facts ? scriptLines(*facts) : json::OrderedJson::array();
  return envelope::withData(std::move(data));
}

Envelope remove(Services& s, const ApiCall& call) {
  int64_t id = call.get<int64_t>("id");
  int64_t changed = s.db.execute("DELETE FROM materials WHERE id = ? AND userid = ?", {id, call.caller.accountId});
  // cancel gets only the id, so it must wait until the DELETE has shown that the material belonged
  // to the caller.
  if (changed) s.parses.cancel(id);
  return changed ? envelope::ok("删除成功") : envelope::failed("素材不存在");
}

Envelope update(Services& s, const ApiCall& call) {
  int64_t id = call.get<int64_t>("id");
  int64_t userid = call.caller.accountId;
  if (!findMaterial(s.db, userid, id)) return envelope::failed("素材不存在");
  // Each column present in the request gets its own UPDATE; the others keep their values.
  for (const char* column : {"remarks", "path", "parsename", "parseurl"}) {
    if (!call.has(column)) continue;
    // The column name comes from the fixed list above, never from the request.
    s.db.execute(fmt::format("UPDATE materials SET {} = ? WHERE id = ? AND userid = ?", column),
                 {call.get<std::string>(column), id, userid});
  }
  // Must follow the updates, or the connections would get the old record.
  pushMaterial(s, userid, id);
  return envelope::ok("更新成功");
}

// Every file named in the submission must be one this account uploaded.
bool ownsUploads(Services& s, int64_t userid, const json::Json& files) {
  // Lets a submission without an audio file pass. parse checks on its own that the video list is a
  // filled array.
  if (files.is_null()) return true;
  if (!files.is_array()) return false;
  for (const auto& file : files) {
    if (!file.is_object() || !file.contains("url") || !file["url"].is_string()) return false;
    // The account is part of the query, so a file uploaded by someone else is treated like one
    // that does not exist.
    auto rows =
        s.db.query("SELECT id FROM uploads WHERE url = ? AND userid = ?", {file["url"].get<std::string>(), userid});
    if (rows.empty()) return false;
  }
  return true;
}

Envelope parse(Services& s, const ApiCall& call) {
  int64_t id = call.get<int64_t>("id");
  int64_t userid = call.caller.accountId;
  if (!findMaterial(s.db, userid, id)) return envelope::failed("素材不存在");
  int64_t duration = call.get<int64_t>("duration");
  if (duration <= 0) return envelope::failed("视频时长无效");
  // A missing "files" becomes an empty object and is then refused for its missing video list; a
  // value of another kind is refused on the next line.
  json::Json files = call.body.value("files", json::Json::object());
  if (!files.is_object()) return envelope::failed("请求参数错误: files");
  json::Json video = files.value("video_files", json::Json());
  json::Json audio = files.value("audio_file", json::Json());
  if (!video.is_array() || video.empty()) return envelope::failed("上传文件为空");
  if (!ownsUploads(s, userid, video) || !ownsUploads(s, userid, audio)) return envelope::failed("上传文件不存在");
  json::OrderedJson parsedata;
  parsedata["video_files"] = video;
  parsedata["audio_file"] = audio;
  // Filters by id alone, which holds only because findMaterial has already matched the account
  // above. Nothing is written until all checks have passed.
  s.db.execute("UPDATE materials SET parsestatus = 1, status = 1, duration = ?, parsedata = ? WHERE id = ?",
               {static_cast<double>(duration), parsedata.dump(), id});
  // Sent before startParse, so clients learn of the running state ahead of anything the analysis
  // reports.
  pushMaterial(s, userid, id);
  startParse(s, userid, id, video, audio);
  return envelope::ok("已提交解析");
}

Envelope classList(Services& s, const ApiCall& call) {
  auto rows = s.db.query("SELECT id, name FROM material_classes WHERE userid = ? ORDER BY id", {call.caller.accountId});
  json::OrderedJson items = json::OrderedJson::array();
  for (const Row& row : rows) items.push_back({{"id", row.integer("id")}, {"name", row.text("name")}});
  // All classes are sent at once, so the total is simply the number of rows.
  return envelope::page(std::move(items), static_cast<int64_t>(rows.size()));
}

// An id of 0 adds a class, any other id renames that one.
Envelope saveClass(Services& s, const ApiCall& call) {
  auto name = call.get<std::string>("name");
  int64_t userid = call.caller.accountId;
  if (name.empty()) return envelope::failed("请输入分类名称");
  auto sameName = s.db.query("SELECT id FROM material_classes WHERE userid = ? AND name = ?", {userid, name});
  int64_t id = call.get<int64_t>("id");
  // A match on the class itself is no conflict: for id 5, a row 5 of that name passes and a row 7
  // is refused.
  if (!sameName.empty() && sameName[0].integer("id") != id) return envelope::failed("分类已存在");
  if (id == 0) {
    s.db.insert("INSERT INTO material_classes (userid, name, created_at) VALUES (?, ?, ?)", {userid, name, nowText()});
    return envelope::ok("添加成功");
  }
  // No changed row means that the class does not exist or belongs to another account.
  if (s.db.execute("UPDATE material_classes SET name = ? WHERE id = ? AND userid = ?", {name, id, userid}) == 0) {
    return envelope::failed("分类不存在");
  }
  return envelope::ok("修改成功");
}

Envelope deleteClass(Services& s, const ApiCall& call) {
  int64_t id = call.get<int64_t>("id");
  int64_t userid = call.caller.accountId;
  // Both statements succeed or fail together, so no material is left pointing at a deleted class.
  // The early return comes before anything has changed.
  return s.db.transaction([&] {
    if (s.db.execute("DELETE FROM material_classes WHERE id = ? AND userid = ?", {id, userid}) == 0) {
      return envelope::failed("分类不存在");
    }
    // Its materials stay, without a class.
    s.db.execute("UPDATE materials SET classid = 0 WHERE classid = ? AND userid = ?", {id, userid});
    return envelope::ok("删除成功");
  });
}

// Every material of the account with its tasks and their storyboards; classes and uploads stay.
Envelope clearAll(Services& s, const ApiCall& call) {
  int64_t userid = call.caller.accountId;
  // The ids must be read before the transaction deletes the rows, since they are needed to cancel
  // the running analyses.
  for (const Row& row : s.db.query("SELECT id FROM materials WHERE userid = ?", {userid}))
    s.parses.cancel(row.integer("id"));
  // One transaction, so a failure cannot leave tasks without their materials or segments without
  // their tasks.
  s.db.transaction([&] {
    s.db.execute("DELETE FROM segments WHERE userid = ?", {userid});
    s.db.execute("DELETE FROM tasks WHERE userid = ?", {userid});
    s.db.execute("DELETE FROM materials WHERE userid = ?", {userid});
  });
  return envelope::ok("清空成功");
}

}  // namespace

void registerMaterials(Router& router, Services& s) {
  static constexpr AreaRoute routes[] = {
      {"/aigc/material/add", add},
      {"/aigc/material/list", list},
      {"/aigc/material/detail", detail},
      {"/aigc/material/delete", remove},
      {"/aigc/material/update", update},
      {"/aigc/material/parse", parse},
      {"/aigc/material/classlist", classList},
      {"/aigc/material/addclass", saveClass},
      {"/aigc/material/delclass", deleteClass},
      {"/aigc/material/clearall", clearAll},
  };
  // No access level is named here, unlike the public news routes; these handlers depend on
  // call.caller to pick the account.
  addRoutes(router, s, routes);
}

}  // namespace mireval::cloud
