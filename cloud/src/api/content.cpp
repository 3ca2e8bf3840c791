/*
 * Turns rows of the news, protocols and versions tables into JSON answers, and serves pictures, a
 * page and a video that the server makes itself. registerContent binds the four JSON handlers as
 * public routes and the rest as raw GET routes. Both news handlers build their records through
 * newsItem, which passes stored addresses through onThisServer. A cover is computed from the id in
 * the path on each request and not kept, while the tutorial video is written to the data folder
 * and read from there afterwards. That file is shared between requests, so TutorialVideo guards it
 * with a mutex.
 */
#include "api/content.hpp"

#include <charconv>
#include <filesystem>
#include <memory>
#include <mutex>

#include "base/file_io.hpp"
#include "base/log.hpp"
#include "base/process.hpp"
#include "pictures/png.hpp"
#include "store/records.hpp"

namespace mireval::cloud {
namespace {

// Values of the type column in news. newsList refuses other values, and newsItem treats whatever
// is not kNewsFaq as an article.
constexpr int64_t kNewsFaq = 1;
constexpr int64_t kNewsArticle = 2;

// Only the first character decides: "/covers/3.png" gets publicUrl put in front, while a full
// address or an empty one comes back unchanged.
std::string onThisServer(const Services& s, const std::string& address) {
  return address.starts_with("/") ? s.publicUrl + address : address;
}

json::OrderedJson newsItem(const Services& s, const Row& row) {
  json::OrderedJson j;
  j["id"] = row.integer("id");
  j["type"] = row.integer("type");
  j["title"] = row.text("title");
  if (row.integer("type") == kNewsFaq) {
    j["url"] = onThisServer(s, row.text("url"));
    j["content"] = row.text("content");
  } else {
    // An article is listed without its body; newsDetail adds the content afterwards.
    j["image"] = onThisServer(s, row.text("image"));
    j["introduce"] = row.text("introduce");
  }
  j["created_at"] = row.text("created_at");
  return j;
}

Envelope newsList(Services& s, const ApiCall& call) {
  int64_t type = call.get<int64_t>("type");
  if (type != kNewsFaq && type != kNewsArticle) return envelope::failed("资讯类型错误");
  // id breaks ties between equal sort values, so the order stays fixed from one page to the next.
  auto page = queryPage(s.db, "news", "type = ?", {type}, "sort, id", pagingOf(call));
  json::OrderedJson items = json::OrderedJson::array();
  for (const Row& row : page.rows) items.push_back(newsItem(s, row));
  return envelope::page(std::move(items), page.total);
}

Envelope newsDetail(Services& s, const ApiCall& call) {
  auto rows = s.db.query("SELECT * FROM news WHERE id = ?", {call.get<int64_t>("id")});
  if (rows.empty()) return envelope::failed("内容不存在");
  json::OrderedJson j = newsItem(s, rows[0]);
  j["videourl"] = onThisServer(s, rows[0].text("videourl"));
  // A FAQ already has this key from newsItem and gets the same value again; an article gets it
  // only here.
  j["content"] = rows[0].text("content");
  return envelope::withData(std::move(j));
}

Envelope protocolByType(Services& s, const ApiCall& call) {
  auto rows = s.db.query("SELECT * FROM protocols WHERE type = ?", {call.get<int64_t>("type")});
  if (rows.empty()) return envelope::failed("协议不存在");
  json::OrderedJson j;
  j["type"] = rows[0].integer("type");
  j["title"] = rows[0].text("title");
  j["content"] = rows[0].text("content");
  j["updated_at"] = rows[0].text("updated_at");
  return envelope::withData(std::move(j));
}

Envelope latestVersion(Services& s, const ApiCall&) {
  // The highest id counts as the latest. Version texts are not compared, so the order of insertion
  // decides.
  auto rows = s.db.query("SELECT * FROM versions ORDER BY id DESC LIMIT 1");
  if (rows.empty()) return envelope::failed("暂无版本信息");
  json::OrderedJson j;
  j["version"] = rows[0].text("version");
  j["date"] = rows[0].text("date");
  j["description"] = rows[0].text("description");
  j["update_files"] = rows[0].text("update_files");
  return envelope::withData(std::move(j));
}

// A calm two-colour cover, different for every article id.
std::string coverPng(int64_t id) {
  constexpr int width = 480, height = 270;
  // The remainder is below 160, so a channel is at most 219 and fits a byte. For id 1 and salt 1:
  // 67 + 101 = 168, remainder 8, channel 68.
  auto channel = [id](int salt) { return static_cast<uint8_t>((id * 67 + salt * 101) % 160 + 60); };
  Rgba from{channel(1), channel(2), channel(3)}, to{channel(4), channel(5), channel(6)};
  Image image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Grows along the diagonal from 0 at the top left to (479 + 269) / 750, just under 1, at the
      // bottom right.
      double t = static_cast<double>(x + y) / (width + height);
      // With height 270 this covers rows 116 to 154, which mix darkens to 60 percent.
      bool band = (y > height / 2 - 20 && y < height / 2 + 20);
      // b - a is computed as int, so a falling channel works too: from 200 to 100 at t = 0.5 gives
      // 150, and 90 inside the band.
      auto mix = [t, band](uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + (b - a) * t) * (band ? 0.6 : 1)); };
      image.set(x, y, {mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b)});
    }
  }
  return encodePng(image);
}

HttpResponse cover(const HttpRequest& request) {
  std::string_view name = std::string_view(request.path).substr(std::string_view("/covers/").size());
  int64_t id = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), id);
  // string_view(end) reads on to a zero character, which works because name views a std::string.
  // "12.png" gives 12; "12x.png", "0.png" and a number too large for int64_t give 404. The id is
  // not looked up in the news table.
  if (ec != std::errc{} || std::string_view(end) != ".png" || id <= 0) return HttpResponse::text(404, "not found");
  return HttpResponse::bytes("image/png", coverPng(id));
}

constexpr const char* kGuidePage =
    "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>新手入门</title></head><body>"
    "<h1>新手入门图文教程</h1><ol><li>在素材中心导入视频并点击“解析”。</li>"
    "<li>解析完成后点击“剪辑”，选择解说方案、音色和字幕。</li>"
    "<li>在剪辑列表查看进度，成片完成后可直接播放。</li></ol></body></html>";

// The tutorial video is made on first request and kept in the data folder.
class TutorialVideo {
 public:
  explicit TutorialVideo(std::string path) : path_{std::move(path)} {}

  // The lock is held across the check, the ffmpeg run and the read, so simultaneous first requests
  // start one run and no request reads the file while it is being written.
  HttpResponse serve() {
    std::lock_guard lock{mutex_};
    std::error_code ec;
    // With ec given, a failed check counts as "not there" instead of throwing. A folder that
    // cannot be created is not reported here either; it shows as a failed ffmpeg run.
    if (!std::filesystem::exists(path_, ec)) {
      std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
      // Picture and sound come from ffmpeg's built-in generators, so no input file is needed. -y
      // keeps ffmpeg from asking before it overwrites, and +faststart puts the index first so that
      // playback can begin before the whole file has arrived.
      auto made = process::run(
          {.argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=320x180:rate=15:duration=4", "-f", "lavfi", "-i", "sine=frequency=440:duration=4",
                    "-shortest", "-pix_fmt", "yuv420p", "-movflags", "+faststart", path_}});
      if (!made || !made->succeeded()) {
        log::info("教程视频生成失败: {}", made ? made->output : made.error().message());
        return HttpResponse::text(500, "cannot make the video");
      }
    }
    auto bytes = file_io::readAll(path_);
    if (!bytes) return HttpResponse::text(500, "cannot read the video");
    return HttpResponse::bytes("video/mp4", std::move(*bytes));
  }

 private:
  std::mutex mutex_;
  std::string path_;
};

}  // namespace

void registerContent(Router& router, Services& s) {
  static constexpr AreaRoute routes[] = {{"/news/list", newsList},
                                         {"/news/detail", newsDetail},
                                         {"/protocol/bytype", protocolByType},
                                         {"/aigc/config/version", latestVersion}};
  addRoutes(router, s, routes, Access::Public);
  router.rawPrefix("GET", "/covers/", cover);
  router.raw("GET", "/help/guide.html",
             [](const HttpRequest&) { return HttpResponse::bytes("text/html; charset=utf-8", kGuidePage); });
  // A class with a mutex cannot be copied, so the handler holds it through a shared_ptr, which
  // also keeps it alive after this function returns.
  auto video =
      std::make_shared<TutorialVideo>((std::filesystem::path(s.settings.dataDir) / "media" / "tutorial.mp4").string());
  router.raw("GET", "/media/tutorial.mp4", [video](const HttpRequest&) { return video->serve(); });
}

}  // namespace mireval::cloud
