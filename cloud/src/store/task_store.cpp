/*
 * Stores narration tasks and their segments and builds the JSON the client reads from them. A
 * request body passes through newTaskFields or mergeTaskFields, which reduce it to the keys of
 * kTaskFields with fixed types; createTask and updateTask then write that object as text into one
 * column. Reading goes back through fieldsOf, which normalises again, so a stored task lacking a
 * key still yields a complete set. taskRecord joins these fields with the row's columns and the
 * material, and bundleOf adds segments and voice.
 */
#include "store/task_store.hpp"

#include <cmath>

#include "contract/task_status.hpp"
#include "store/material_store.hpp"
#include "store/records.hpp"
#include "store/voice_store.hpp"

namespace mireval::cloud {
namespace {

// JsonText is JSON kept as a string: the client gets the text, not the structure inside it.
enum class Kind { Integer, Real, Text, JsonText };

struct TaskField {
  const char* key;
  Kind kind;
};

// The task form's keys; anything else in a request is not kept.
constexpr TaskField kTaskFields[] = {
    {"target", Kind::Integer},   {"plan", Kind::Integer},       {"describe", Kind::Text},
    {"introduce", Kind::Text},   {"subtitle", Kind::JsonText},  {"voicetype", Kind::Integer},
    {"voiceid", Kind::Integer},  {"voicerate", Kind::Real},     {"volume", Kind::Integer},
    {"pitch", Kind::Real},       {"emotion", Kind::Text},       {"voicedeploy", Kind::JsonText},
    {"bgm", Kind::Text},         {"bgmvolume", Kind::Integer},  {"width", Kind::Integer},
    {"height", Kind::Integer},   {"modelid", Kind::Integer},    {"channel", Kind::JsonText},
    {"duration", Kind::Integer}, {"reference", Kind::JsonText}, {"aspect", Kind::Integer},
    {"aspectname", Kind::Text},  {"voicept", Kind::Integer},
};

json::Json zeroOf(Kind kind) {
  switch (kind) {
    case Kind::Integer:
      return 0;
    case Kind::Real:
      return 0.0;
    default:
      return "";
  }
}

json::TypeError wrongType(const char* key, const json::Json& v) {
  return json::TypeError(fmt::format("字段 {} 的类型错误 ({})", key, v.type_name()));
}

double numberFrom(const char* key, const json::Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (s.empty()) return 0;
    try {
      size_t used = 0;
      double d = std::stod(s, &used);
      if (used == s.size()) return d;
    } catch (const std::exception&) {
    }
  }
  throw wrongType(key, v);
}

// Normalising twice changes nothing, which matters because stored fields pass through here again
// on reading: a JsonText array [1,2] becomes the string "[1,2]", and that string is then returned
// as it is.
json::Json normalise(const TaskField& field, const json::Json& v) {
  if (v.is_null()) return zeroOf(field.kind);
  switch (field.kind) {
    case Kind::Integer:
      // A JSON integer is taken directly, since a double would lose digits beyond 2^53. Other
      // input is rounded half away from zero, so 2.5 and "2.5" both give 3.
      return v.is_number_integer() ? v.get<int64_t>() : std::llround(numberFrom(field.key, v));
    case Kind::Real:
      return numberFrom(field.key, v);
    case Kind::Text:
      if (v.is_string()) return v;
      if (v.is_number()) return v.dump();
      throw wrongType(field.key, v);
    case Kind::JsonText:
      return v.is_string() ? v : json::Json(v.dump());
  }
  return zeroOf(field.kind);
}

}  // namespace

json::Json mergeTaskFields(const json::Json& base, const json::Json& body) {
  json::Json fields = json::Json::object();
  for (const TaskField& field : kTaskFields) {
    auto given = body.find(field.key);
    // Presence decides, not value: over a stored plan of 2, a body without "plan" keeps 2, but
    // {"plan": null} sets it to 0.
    if (given != body.end())
      fields[field.key] = normalise(field, *given);
    else if (base.contains(field.key))
      fields[field.key] = normalise(field, base[field.key]);
    else
      fields[field.key] = zeroOf(field.kind);
  }
  return fields;
}

json::Json newTaskFields(const json::Json& body) {
  // What the creation dialog sends by default, for requests that leave keys out.
  static const json::Json defaults = {{"target", 1},      {"plan", 2},     {"voicetype", 1},  {"voiceid", 111},
                                      {"voicerate", 1.0}, {"volume", 100}, {"bgmvolume", 30}, {"duration", 60}};
  return mergeTaskFields(defaults, body);
}

int64_t createTask(Database& db, int64_t userid, int64_t videoid, const json::Json& fields) {
  return db.insert("INSERT INTO tasks (userid, videoid, status, fields, created_at) VALUES (?, ?, ?, ?, ?)",
                   {userid, videoid, contract::wireText(contract::TaskStatus::Init), fields.dump(), nowText()});
}

// Matches on the id alone and leaves status and message as they were; checking the owner, as
// findTask does, is up to the caller.
void updateTask(Database& db, int64_t id, int64_t videoid, const json::Json& fields) {
  db.execute("UPDATE tasks SET videoid = ?, fields = ? WHERE id = ?", {videoid, fields.dump(), id});
}

// A task of another account gives the same empty result as one that does not exist.
std::optional<Row> findTask(Database& db, int64_t userid, int64_t id) {
  auto rows = db.query("SELECT * FROM tasks WHERE id = ? AND userid = ?", {id, userid});
  if (rows.empty()) return std::nullopt;
  return std::move(rows[0]);
}

json::Json fieldsOf(const Row& task) {
  // Parsing without exceptions gives a discarded value for bad text, which is not an object, so
  // such a task reads with the creation defaults. In a readable object a missing key becomes zero
  // or empty text instead, not its creation default.
  auto parsed = json::Json::parse(task.text("fields"), nullptr, false);
  return parsed.is_object() ? mergeTaskFields(parsed, json::Json::object()) : newTaskFields(json::Json::object());
}

void setTaskStatus(Database& db, int64_t id, const std::string& status, const std::string& message) {
  // The message is overwritten with each status, so an empty one clears the text of an earlier
  // status.
  db.execute("UPDATE tasks SET status = ?, message = ? WHERE id = ?", {status, message, id});
}

std::vector<int64_t> replaceSegments(Database& db, int64_t taskid, int64_t userid,
                                     const std::vector<SegmentDraft>& segments) {
  // The delete and the inserts form one transaction so that a failing insert does not cost the
  // task its old storyboard. Segments get new ids each time, so ids held from before no longer
  // apply.
  return db.transaction([&] {
    db.execute("DELETE FROM segments WHERE taskid = ?", {taskid});
    std::vector<int64_t> ids;
    int64_t seq = 0;
    for (const SegmentDraft& s : segments) {
      // The duration is rounded to whole seconds while start and end keep their fractions: 10.0 to
      // 12.5 is stored as 3. "end" is quoted because it is an SQL keyword.
      ids.push_back(
          db.insert("INSERT INTO segments (taskid, userid, seq, narration, duration, ost, start, \"end\") "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                    {taskid, userid, seq++, s.narration, static_cast<int64_t>(std::llround(s.end - s.start)), s.ost,
                     s.start, s.end}));
    }
    return ids;
  });
}

std::vector<Row> segmentsOf(Database& db, int64_t taskid) {
  return db.query("SELECT * FROM segments WHERE taskid = ? ORDER BY seq, id", {taskid});
}

json::OrderedJson taskRecord(Database& db, const Row& task) {
  static constexpr Column columns[] = {
      {"id", Column::Integer},   {"userid", Column::Integer}, {"videoid", Column::Integer}, {"status", Column::Text},
      {"message", Column::Text}, {"path", Column::Text},      {"created_at", Column::Text},
  };
  json::OrderedJson j = pickColumns(task, columns);
  json::Json fields = fieldsOf(task);
  // Form fields are laid over the columns under the same object, so a new key in kTaskFields must
  // not share a name with a column above or with "video".
  for (const auto& [key, value] : fields.items()) j[key] = value;
  j["video"] = materialOf(db, task.integer("userid"), task.integer("videoid"));
  return j;
}

json::OrderedJson bundleOf(Database& db, const Row& task) {
  json::OrderedJson bundle;
  bundle["task"] = taskRecord(db, task);
  json::OrderedJson segments = json::OrderedJson::array();
  for (const Row& row : segmentsOf(db, task.integer("id"))) segments.push_back(segmentRecord(row));
  bundle["segment"] = std::move(segments);
  // The voice is looked up in the catalogue by voiceid whatever voicetype says, and is null when
  // the catalogue lacks that id.
  auto voice = findVoice(db, fieldsOf(task).value("voiceid", int64_t{0}));
  bundle["voice"] = voice ? voiceRecord(*voice) : json::OrderedJson(nullptr);
  return bundle;
}

}  // namespace mireval::cloud
