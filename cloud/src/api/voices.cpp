/*
 * Serves the voice catalogue and each account's clones, and turns narration into MP3. For a
 * segment, generate parses the request, chooseSpeech settles text, rate and voice or returns a
 * refusal, and audioAnswer wraps the speech or its error. A clone is a sample file under the data
 * folder plus a clones row; its preview address doubles as its name, so clone, clonePreview and
 * chooseSpeech must agree on that exact string. Catalogue demos and clone previews speak a fixed
 * sentence through the same two speech calls.
 */
#include "api/voices.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "base/crypto.hpp"
#include "base/file_io.hpp"
#include "base/log.hpp"
#include "providers/speech_provider.hpp"
#include "store/records.hpp"
#include "speech/speech.hpp"
#include "store/task_store.hpp"
#include "store/voice_store.hpp"

namespace mireval::cloud {
namespace {

constexpr const char* kDemoSentence = "你好，欢迎使用 Mireval 解说配音。";
constexpr const char* kApproximationNote = "espeak-ng 近似音色，未模仿录音";

// Only builds the path; the folder is not created here.
std::string scratchDir(const Services& s) {
  return (std::filesystem::path(s.settings.dataDir) / "scratch").string();
}

json::OrderedJson catalogueRecord(const Services& s, const Row& voice) {
  json::OrderedJson j = voiceRecord(voice);
  // The address that demo() takes apart again: voice 7 gets one ending in "/voice/demo/7".
  j["demo"] = fmt::format("{}/voice/demo/{}", s.publicUrl, voice.integer("id"));
  return j;
}

Envelope list(Services& s, const ApiCall& call) {
  Paging paging = pagingOf(call);
  int64_t pt = call.get<int64_t>("pt");
  // A pt of 0 makes the first term true for every row and so lists the whole catalogue; a pt of 2
  // leaves just the rows whose pt is 2. The value is bound twice, once for each placeholder.
  auto page = queryPage(s.db, "voices", "? = 0 OR pt = ?", {pt, pt}, "id", paging);
  json::OrderedJson items = json::OrderedJson::array();
  for (const Row& row : page.rows) items.push_back(catalogueRecord(s, row));
  return envelope::page(std::move(items), page.total);
}

Envelope get(Services& s, const ApiCall& call) {
  auto voice = findVoice(s.db, call.get<int64_t>("id"));
  if (!voice) return envelope::failed("音色不存在");
  return envelope::withData(catalogueRecord(s, *voice));
}

const SpeechSettings& speechOf(const Services& s) {
  return s.settings.config.speech;
}

// A clone's record as the page gets it, saying whether its speech imitates the recording.
json::OrderedJson labelledClone(const Services& s, const Row& clone) {
  json::OrderedJson j = cloneRecord(clone);
  // Worked out from the current speech settings on each call and not stored with the clone, so the
  // label follows a change of configuration for existing clones too.
  bool imitates = clonesImitateSamples(speechOf(s));
  j["imitates_sample"] = imitates;
  if (!imitates) j["note"] = kApproximationNote;
  return j;
}

// What one segment is spoken with, or an HTTP answer that refuses it.
struct SpeechChoice {
  SpokenLine line;
  std::string voice;  // a catalogue voice, unless `clone`
  std::optional<ClonedVoice> clone;
  // To be tested before anything else is used: when it is set, the other fields hold their
  // defaults.
  std::optional<HttpResponse> refusal;
};

// Finds the speaking rate of a task. "voicedeploy" is a string that itself holds JSON, hence the
// second parse, which yields a non-object instead of throwing on bad text. A positive number there
// wins: {"voicerate":1.2} gives 1.2. With 0, a missing value or a non-number, the task's own
// "voicerate" counts, and 1.0 when that is absent.
double taskRate(const json::Json& fields) {
  auto deploy = json::Json::parse(fields.value("voicedeploy", std::string{}), nullptr, false);
  if (deploy.is_object() && deploy.value("voicerate", json::Json()).is_number()) {
    double rate = deploy["voicerate"].get<double>();
    if (rate > 0) return rate;
  }
  return fields.value("voicerate", 1.0);
}

SpeechChoice chooseSpeech(Services& s, const Caller& caller, const json::Json& body) {
  SpeechChoice choice;
  int64_t segmentId = 0;
  std::string cloneName;
  json::field(body, "segmentid", segmentId);
  json::field(body, "clone_name", cloneName);
  // The account is part of the condition, so another account's segment gets the same 404 as one
  // that does not exist. The join also drops a segment whose task is gone.
  auto segments = s.db.query(
      "SELECT s.narration, s.ost, t.fields FROM segments s JOIN tasks t ON t.id = s.taskid "
      "WHERE s.id = ? AND s.userid = ?",
      {segmentId, caller.accountId});
  if (segments.empty()) return {.refusal = HttpResponse::text(404, "片段不存在")};
  if (segments[0].integer("ost") == 1 || segments[0].text("narration").empty()) {
    return {.refusal = HttpResponse::text(400, "片段没有解说词")};
  }
  auto parsed = json::Json::parse(segments[0].text("fields"), nullptr, false);
  // Unreadable task fields become an empty object, because value() throws on anything else; the
  // defaults for voice and rate then apply.
  json::Json fields = parsed.is_object() ? parsed : json::Json::object();
  // A task keeps the voice id it was made with; when the configuration has since dropped that voice it
  // speaks in the default one rather than not at all. A voice the request names must exist.
  bool named = body.value("id", json::Json()).is_number_integer();
  int64_t voiceId = named ? body["id"].get<int64_t>() : fields.value("voiceid", kDefaultVoiceId);
  // The fallback covers only an id taken from the task. An unknown id named in the request is kept
  // and ends in the 404 below.
  if (!named && !findVoice(s.db, voiceId)) voiceId = defaultVoiceId(s.db);
  if (!cloneName.empty()) {
    // Looked up within the caller's account, so a clone name belonging to someone else is not
    // found.
    auto clone = findClone(s.db, caller.accountId, cloneName);
    if (!clone) return {.refusal = HttpResponse::text(404, "克隆音色不存在")};
    choice.clone = ClonedVoice{.samplePath = clone->text("sample_path"), .cloneName = cloneName};
  }
  // Looked up even when a clone was chosen, so an unknown voice id in the request is refused with
  // or without a clone name.
  auto voice = findVoice(s.db, voiceId);
  if (!voice) return {.refusal = HttpResponse::text(404, "音色不存在")};
  choice.voice = voice->text("voice");
  choice.line = SpokenLine{.text = segments[0].text("narration"), .rate = taskRate(fields)};
  return choice;
}

// The speech as an MP3 answer; a failure is logged and answered 500, which the client counts as that
// segment's failure.
HttpResponse audioAnswer(Result<std::string> audio) {
  if (!audio) {
    log::info("生成语音失败: {}", audio.error().message());
    return HttpResponse::text(500, "生成语音失败: " + audio.error().message());
  }
  return HttpResponse::bytes("audio/mpeg", std::move(*audio));
}

HttpResponse generate(Services& s, const HttpRequest& request, const Caller& caller) {
  auto body = json::parse(request.body);
  if (!body || !body->is_object()) return HttpResponse::text(400, "请求参数错误");
  SpeechChoice choice;
  // A value of the wrong type, in the request or in the stored task fields, surfaces as an
  // exception from the JSON lookups; it becomes a 400 here.
  try {
    choice = chooseSpeech(s, caller, *body);
  } catch (const json::TypeError& e) {
    return HttpResponse::text(400, std::string("请求参数错误: ") + e.what());
  }
  if (choice.refusal) return *choice.refusal;
  // A clone takes precedence over the catalogue voice. s.stopping is the context that ~Cloud
  // cancels before it waits for running handlers.
  return audioAnswer(choice.clone ? speakInClone(speechOf(s), *choice.clone, choice.line, scratchDir(s), s.stopping)
                                  : speakInVoice(speechOf(s), choice.voice, choice.line, scratchDir(s), s.stopping));
}

HttpResponse demo(Services& s, const HttpRequest& request) {
  std::string id = request.path.substr(std::string_view("/voice/demo/").size());
  int64_t voiceId = 0;
  try {
    // The route matches by prefix, so substr above stays in range and may leave an empty tail.
    // stoll throws on that, on a tail that does not start with a number and on overflow, all
    // answered 404; it stops at the first non-digit, so "7.mp3" means voice 7.
    voiceId = std::stoll(id);
  } catch (const std::exception&) {
    return HttpResponse::text(404, "音色不存在");
  }
  auto voice = findVoice(s.db, voiceId);
  if (!voice) return HttpResponse::text(404, "音色不存在");
  return audioAnswer(
      speakInVoice(speechOf(s), voice->text("voice"), {.text = kDemoSentence}, scratchDir(s), s.stopping));
}

// A clone's preview: its name is this address, so the page plays it as it is.
HttpResponse clonePreview(Services& s, const HttpRequest& request) {
  // Rebuilds the name as clone() composed it, public address and then path; a change to either
  // side must be made in both. The lookup takes no account because previews are fetched without a
  // login.
  std::string cloneName = s.publicUrl + request.path;
  auto clone = findCloneByName(s.db, cloneName);
  if (!clone) return HttpResponse::text(404, "克隆音色不存在");
  return audioAnswer(speakInClone(speechOf(s), {.samplePath = clone->text("sample_path"), .cloneName = cloneName},
                                  {.text = kDemoSentence}, scratchDir(s), s.stopping));
}

// The extension of the recording's original name when it is a plain short one, else ".wav".
std::string sampleExtension(const std::string& localPath) {
  std::string ext = std::filesystem::path(localPath).extension().string();
  // The size counts the dot, so one to five characters may follow it: ".flac" is kept, a longer
  // one or a lone dot becomes ".wav". The length test comes first because begin() + 1 is invalid
  // on an empty extension. Since the name comes from the client, only letters and digits reach the
  // file name.
  bool plain = ext.size() >= 2 && ext.size() <= 6 && std::all_of(ext.begin() + 1, ext.end(), [](char c) {
                 return std::isalnum(static_cast<unsigned char>(c));
               });
  return plain ? ext : ".wav";
}

// The sample is kept (it must be sound ffprobe can read); the clone is named by the address of its
// preview, which tasks then pass to "/aigc/voice/gen" as their clone name.
Envelope clone(Services& s, const ApiCall& call) {
  auto name = call.get<std::string>("name");
  auto localPath = call.get<std::string>("local_path");
  if (name.empty()) return envelope::failed("音色名称不能为空");
  auto sample = crypto::base64Decode(call.get<std::string>("spk_audio_base64"));
  if (!sample || sample->empty()) return envelope::failed("音频数据无效");
  // One id ties the sample file to the preview address.
  std::string uuid = crypto::uuidV4();
  auto folder = std::filesystem::path(s.settings.dataDir) / "clones";
  std::error_code ec;
  // The error is not looked at here: if the folder is missing, the write below fails and reports
  // it.
  std::filesystem::create_directories(folder, ec);
  std::string samplePath = (folder / ("clone_" + uuid + sampleExtension(localPath))).string();
  if (auto written = file_io::writeAll(samplePath, *sample); !written) {
    log::info("保存克隆样本失败: {}", written.error().message());
    return envelope::failed("保存音频失败");
  }
  // The probe reads from disk, so the sample has to be written first and is removed again when no
  // duration can be found. The row is inserted only after this, so it never names a rejected file.
  if (!probeDuration(samplePath)) {
    std::filesystem::remove(samplePath, ec);
    return envelope::failed("音频数据无效");
  }
  std::string cloneName = fmt::format("{}/voice/clone/{}.mp3", s.publicUrl, uuid);
  int64_t id = s.db.insert(
      "INSERT INTO clones (userid, name, local_path, clone_file_name, sample_path, created_at) VALUES (?, ?, ?, ?, ?, ?)",
      {call.caller.accountId, name, localPath, cloneName, samplePath, nowText()});
  // Read back from the table so that the answer has the same form as an entry of cloneList.
  auto rows = s.db.query("SELECT * FROM clones WHERE id = ?", {id});
  std::string done = clonesImitateSamples(speechOf(s)) ? "克隆成功" : fmt::format("克隆成功（{}）", kApproximationNote);
  Envelope answer = envelope::withData(labelledClone(s, rows.at(0)), done);
  // Clone endpoints report success with this status instead of the envelope's usual one; cloneList
  // and cloneDelete do the same.
  answer.status = kStatusCloneOk;
  return answer;
}

Envelope cloneList(Services& s, const ApiCall& call) {
  Paging paging = pagingOf(call);
  int64_t userid = call.caller.accountId;
  // Highest id first, so the latest clone heads the list.
  auto page = queryPage(s.db, "clones", "userid = ?", {userid}, "id DESC", paging);
  json::OrderedJson items = json::OrderedJson::array();
  for (const Row& row : page.rows) items.push_back(labelledClone(s, row));
  return envelope::page(std::move(items), page.total, kStatusCloneOk);
}

Envelope cloneDelete(Services& s, const ApiCall& call) {
  // The path is read before the row goes, since nothing else records where the sample lies. The
  // account condition makes another account's clone look missing.
  auto rows = s.db.query("SELECT sample_path FROM clones WHERE id = ? AND userid = ?",
                         {call.get<int64_t>("id"), call.caller.accountId});
  if (rows.empty()) return envelope::failed("音色不存在");
  s.db.execute("DELETE FROM clones WHERE id = ? AND userid = ?", {call.get<int64_t>("id"), call.caller.accountId});
  std::error_code ec;
  // The file goes after the row, and a failure is ignored: at worst a stray file remains, not a
  // clone without its sample.
  std::filesystem::remove(rows[0].text("sample_path"), ec);
  Envelope answer = envelope::ok("删除成功");
  answer.status = kStatusCloneOk;
  return answer;
}

}  // namespace

void registerVoices(Router& router, Services& s) {
  static constexpr AreaRoute routes[] = {
      {"/aigc/voice/list", list},
      {"/aigc/voice/get", get},
      {"/aigc/voice/clone", clone},
      {"/aigc/voice/clonelist", cloneList},
      {"/aigc/voice/clonedelete", cloneDelete},
  };
  addRoutes(router, s, routes);
  // Registered raw because it answers audio bytes and HTTP statuses, not a JSON envelope; it still
  // needs the caller to look up segments and clones.
  router.rawWithLogin("POST", "/aigc/voice/gen",
                      [&s](const HttpRequest& r, const Caller& c) { return generate(s, r, c); });
  router.rawPrefix("GET", "/voice/demo/", [&s](const HttpRequest& r) { return demo(s, r); });
  router.rawPrefix("GET", "/voice/clone/", [&s](const HttpRequest& r) { return clonePreview(s, r); });
}

}  // namespace mireval::cloud
