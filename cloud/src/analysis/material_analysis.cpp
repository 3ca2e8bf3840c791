#include "analysis/material_analysis.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "analysis/film_analysis.hpp"
#include "analysis/film_store.hpp"
#include "base/log.hpp"
#include "store/material_store.hpp"
#include "speech/speech.hpp"

namespace mireval::cloud {
namespace {

constexpr int64_t kParsed = 2;
constexpr int64_t kParseFailed = 3;

// A stretch per core (its decoder and its reader each run on one thread), at least two so decoding one
// stretch overlaps reading another; each worker holds a stretch's band pictures and a reader's models.
int analysisWorkers() {
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 8);
}

analysis::AnalysisRun runOf(Services& s, const ContextPtr& context) {
  return {.settings = s.settings.config.analysis,
          .scratchDir = (std::filesystem::path(s.settings.dataDir) / "scratch").string(),
          .workers = analysisWorkers(),
          .context = context};
}

void pushMaterial(Services& s, int64_t userid, int64_t id) {
  s.hub.send(userid, PushType::ChangeMaterial, materialOf(s.db, userid, id));
}

// The files of a submission as this cloud stored them, in the submission's order.
std::vector<std::string> storedPaths(Services& s, int64_t userid, const json::Json& files) {
  std::vector<std::string> paths;
  if (!files.is_array()) return paths;
  for (const auto& file : files) {
    auto rows = s.db.query("SELECT stored_path FROM uploads WHERE url = ? AND userid = ?",
                           {file["url"].get<std::string>(), userid});
    if (!rows.empty()) paths.push_back(rows[0].text("stored_path"));
  }
  return paths;
}

// The analysis needs every picture piece to be a video it can read.
bool piecesReadable(const std::vector<std::string>& pieces, size_t submitted) {
  if (pieces.size() != submitted) return false;
  return std::ranges::all_of(pieces, [](const std::string& piece) { return probeDuration(piece).has_value(); });
}

// Ends the parse with what the analysis found, unless the material was deleted or submitted again
// meanwhile; the facts and the status change together.
bool recordParse(Services& s, int64_t userid, int64_t id, const std::optional<FilmFacts>& facts) {
  return s.db.transaction([&] {
    if (s.db.execute("UPDATE materials SET parsestatus = ?, status = 1 WHERE id = ? AND userid = ? AND parsestatus = 1",
                     {facts ? kParsed : kParseFailed, id, userid}) == 0) {
      return false;
    }
    if (facts) storeFilmFacts(s.db, id, *facts);
    return true;
  });
}

void parseJob(Services& s, int64_t userid, int64_t id, const json::Json& videoFiles, const json::Json& audio,
              const ContextPtr& context) {
  const auto started = std::chrono::steady_clock::now();
  auto material = findMaterial(s.db, userid, id);
  if (!material) return;
  analysis::FilmFiles files{.original = material->text("path"),
                            .pieces = storedPaths(s, userid, videoFiles),
                            .sound = {},
                            .duration = material->real("duration")};
  if (auto sounds = storedPaths(s, userid, audio); !sounds.empty()) files.sound = sounds.front();
  std::optional<FilmFacts> facts;
  if (piecesReadable(files.pieces, videoFiles.size())) {
    log::info("素材[{}]开始分析", id);
    auto found = analysis::analyseFilm(files, runOf(s, context));
    if (!found) return;  // cancelled: deleted, submitted again, or the cloud stops
    facts = std::move(*found);
  }
  // The parse lasts at least the configured time, so that a client sees it under way.
  const auto least = std::chrono::milliseconds(s.settings.parseDelayMs);
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  if (spent < least && (context->sleepFor(least - spent) || s.stopping->cancelled())) return;
  if (!recordParse(s, userid, id, facts)) return;
  if (!facts) {
    log::info("素材[{}]解析失败: 视频文件无法读取", id);
  } else {
    log::info("素材[{}]解析完成: 对白{}句, 镜头切换{}处{}", id, facts->dialogue.size(), facts->shots.size(),
              facts->note.empty() ? "" : "; " + facts->note);
  }
  pushMaterial(s, userid, id);
}

void factsJob(Services& s, int64_t userid, int64_t id, const ContextPtr& context) {
  auto material = findMaterial(s.db, userid, id);
  if (!material) return;
  auto facts = analysis::analyseFilm(
      {.original = material->text("path"), .pieces = {}, .sound = {}, .duration = material->real("duration")},
      runOf(s, context));
  if (!facts) return;
  s.db.transaction([&] {
    if (findMaterial(s.db, userid, id)) storeFilmFacts(s.db, id, *facts);
  });
  log::info("素材[{}]分析完成: 对白{}句, 镜头切换{}处", id, facts->dialogue.size(), facts->shots.size());
}

}  // namespace

void startParse(Services& s, int64_t userid, int64_t id, const json::Json& videoFiles, const json::Json& audio) {
  s.parses.start(id, [&s, userid, id, videoFiles, audio](const ContextPtr& context) {
    parseJob(s, userid, id, videoFiles, audio, context);
  });
}

void startFactsOfFilm(Services& s, int64_t userid, int64_t id) {
  s.parses.start(id, [&s, userid, id](const ContextPtr& context) { factsJob(s, userid, id, context); });
}

}  // namespace mireval::cloud
