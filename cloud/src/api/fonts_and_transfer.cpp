/*
 * Gives clients what they need for transfers and subtitles: the encrypted transfer token, the
 * subtitle styles, the font list, the font files and a sample picture of each font. registerConfig
 * scans the font folder once, and the resulting read-only list is shared by the font list, the
 * downloads and the previews. A font's position in that list, counted from 1, is its id in the
 * answer and the name of its preview, so all three must use the same list in the same order. Fonts
 * added to the folder later are not seen until the next registration. Previews are drawn on demand
 * under a mutex.
 */
#include "api/fonts_and_transfer.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>

#include "base/file_io.hpp"
#include "base/process.hpp"
#include "store/secrets.hpp"
#include "base/text.hpp"

namespace mireval::cloud {
namespace {

// One file of the fonts folder. describeFont fills every field, with the file's stem as family and
// displayName until fontconfig gives better ones.
struct Font {
  std::string fileName;
  std::string path;
  std::string family;       // the name the subtitle renderer knows it by
  std::string displayName;  // a Chinese family name when the font has one
};

// The extension is lowered first, so "A.TTF" counts as well.
bool isFontFile(const std::filesystem::path& p) {
  std::string ext = text::asciiLower(p.extension().string());
  return ext == ".ttf" || ext == ".ttc" || ext == ".otf";
}

// Empty items are kept, so that positions in two parallel lists still match. "a,b" gives two
// items, "a," gives "a" and an empty one, and an empty text gives one empty item, so the result
// has at least one element and names.front() below has something to return.
std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> items;
  for (size_t start = 0; start <= text.size();) {
    // Without a further comma the end of the text stands in for it; start then becomes size + 1
    // and the loop ends.
    size_t comma = std::min(text.find(',', start), text.size());
    items.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

// Family names from fontconfig's scanner (first face of the file): the first is the renderer's name,
// the simplified-Chinese one (else any Chinese one) is shown. The file's stem when it cannot say.
Font describeFont(const std::filesystem::path& p) {
  // The fallback names are set first, so each early return below hands back a complete record.
  Font font{.fileName = p.filename().string(), .path = p.string(), .family = p.stem().string()};
  font.displayName = font.family;
  auto outcome = process::run({.argv = {"fc-scan", "--format", "%{family}\n%{familylang}\n", p.string()},
                               .capture = process::Capture::Separate});
  if (!outcome || !outcome->succeeded()) return font;
  std::istringstream lines(outcome->output);
  std::string familyLine, langLine;
  // The format prints two lines for each face and only the first two are read. A missing language
  // line or an empty family leaves the stem in place.
  if (!std::getline(lines, familyLine) || !std::getline(lines, langLine) || familyLine.empty()) return font;
  std::vector<std::string> names = splitList(familyLine);
  std::vector<std::string> langs = splitList(langLine);
  font.family = names.front();
  font.displayName = font.family;
  // The wish is the outer loop, so "zh-cn" wins wherever it stands. Names "X,Y,Z" with languages
  // "en,zh-tw,zh-cn" show Z; with "en,zh-tw" the second round shows Y.
  for (const char* wanted : {"zh-cn", "zh"}) {
    for (size_t i = 0; i < names.size() && i < langs.size(); ++i) {
      if (langs[i].starts_with(wanted)) {
        font.displayName = names[i];
        return font;
      }
    }
  }
  return font;
}

std::vector<Font> scanFonts(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // A folder that cannot be opened yields no entries because ec is passed, so the font list is
  // then empty.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.is_regular_file(ec) && isFontFile(entry.path())) files.push_back(entry.path());
  }
  // A directory is read in no set order. Sorting gives the same files the same numbers at each
  // start, which the kept previews, named by number, rely on.
  std::ranges::sort(files);
  std::vector<Font> fonts;
  for (const auto& file : files) fonts.push_back(describeFont(file));
  return fonts;
}

Envelope transferUrl(Services& s, const ApiCall& call) {
  auto token = secrets::encryptForLogin(s.transferToken, call.caller.token);
  if (!token) return envelope::failed("加密失败");
  // Only the status in the answer depends on this: 1 when the caller asked for the proxy,
  // otherwise 0. The address and token are the same either way.
  bool openProxy = false;
  json::field(call.body, "openproxy", openProxy);
  json::OrderedJson data;
  // An empty transferUrl setting means that this server takes the transfers itself.
  data["serverurl"] = s.settings.transferUrl.empty() ? s.publicUrl : s.settings.transferUrl;
  data["token"] = *token;
  data["status"] = openProxy ? 1 : 0;
  data["geminikey"] = s.settings.geminiKey;
  data["alikey"] = s.settings.aliKey;
  return envelope::withData(std::move(data));
}

// index counts from 0 while ids count from 1: the first font gets id 1 and the preview "1.png".
// FontPreviews::serve subtracts the 1 again.
json::OrderedJson fontRecord(const Services& s, const Font& font, size_t index) {
  json::OrderedJson j;
  j["id"] = static_cast<int64_t>(index + 1);
  // name is for people to read; font is the family name by which the subtitle renderer finds it.
  j["name"] = font.displayName;
  j["font"] = font.family;
  j["filename"] = font.fileName;
  j["downurl"] = s.publicUrl + "/fonts/" + font.fileName;
  j["image"] = fmt::format("{}/font-previews/{}.png", s.publicUrl, index + 1);
  return j;
}

// Sample pictures of the fonts, drawn once with ImageMagick in the font itself and kept in the data folder.
class FontPreviews {
 public:
  FontPreviews(std::shared_ptr<const std::vector<Font>> fonts, std::filesystem::path folder)
      : fonts_{std::move(fonts)}, folder_{std::move(folder)} {}

  HttpResponse serve(const HttpRequest& request) {
    std::string_view name = std::string_view(request.path).substr(std::string_view("/font-previews/").size());
    size_t id = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), id);
    // The id is checked against the list because id - 1 indexes it below. With three fonts "3.png"
    // is the last one served, and "0.png" and "4.png" give 404.
    if (ec != std::errc{} || std::string_view(end) != ".png" || id == 0 || id > fonts_->size()) {
      return HttpResponse::text(404, "not found");
    }
    // Taken after the checks, so bad names do not wait. Held until the picture is read, so that
    // two requests cannot draw the same file at once.
    std::lock_guard lock{mutex_};
    std::filesystem::path picture = folder_ / fmt::format("{}.png", id);
    std::error_code exists;
    if (!std::filesystem::exists(picture, exists) && !draw((*fonts_)[id - 1], picture)) {
      return HttpResponse::text(500, "cannot draw the preview");
    }
    auto bytes = file_io::readAll(picture.string());
    if (!bytes) return HttpResponse::text(500, "cannot read the preview");
    return HttpResponse::bytes("image/png", std::move(*bytes));
  }

 private:
  bool draw(const Font& font, const std::filesystem::path& picture) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    // Passing the path of the font file lets convert use a font that is not installed, and the
    // "png:" prefix fixes the output format.
    auto drawn = process::run(
        {.argv = {"convert", "-background", "#1b2636", "-fill", "white", "-font", font.path, "-pointsize", "40",
                  "-gravity", "center", "-size", "360x90", "label:字幕效果演示 Aa", "png:" + picture.string()}});
    return drawn && drawn->succeeded();
  }

  std::mutex mutex_;
  // Never changed after the scan, so it is read without the mutex, which guards the picture files.
  std::shared_ptr<const std::vector<Font>> fonts_;
  std::filesystem::path folder_;
};

// An absent outline or background travels as null, and an absent outline width as 0.
Envelope subtitleStyles(Services& s, const ApiCall&) {
  json::OrderedJson items = json::OrderedJson::array();
  for (const Row& row : s.db.query("SELECT * FROM subtitle_styles ORDER BY id")) {
    json::OrderedJson j;
    j["id"] = row.integer("id");
    j["color"] = row.text("color");
    j["stroke_color"] =
        row.text("stroke_color").empty() ? json::OrderedJson(nullptr) : json::OrderedJson(row.text("stroke_color"));
    j["stroke_width"] = row.integer("stroke_width");
    j["bg_color"] = row.text("bg_color").empty() ? json::OrderedJson(nullptr) : json::OrderedJson(row.text("bg_color"));
    items.push_back(std::move(j));
  }
  // Counted before the call, since items is moved from in the argument list and the order in which
  // arguments are evaluated is not fixed.
  int64_t total = static_cast<int64_t>(items.size());
  return envelope::page(std::move(items), total);
}

}  // namespace

void registerConfig(Router& router, Services& s) {
  static constexpr AreaRoute routes[] = {{"/aigc/config/transfer/url", transferUrl},
                                         {"/aigc/config/subtitle", subtitleStyles}};
  addRoutes(router, s, routes);
  // Runs fc-scan once for each font file, so registration takes longer with a larger folder, while
  // later requests reuse the result.
  auto fonts = std::make_shared<const std::vector<Font>>(scanFonts(s.settings.fontsDir));
  // s is captured by reference and must outlive the router's handlers; the list is kept alive by
  // the shared_ptr copies.
  router.api("/aigc/config/fontlist", [&s, fonts](const ApiCall&) {
    json::OrderedJson items = json::OrderedJson::array();
    for (size_t i = 0; i < fonts->size(); ++i) items.push_back(fontRecord(s, (*fonts)[i], i));
    return envelope::page(std::move(items), static_cast<int64_t>(fonts->size()));
  });
  auto previews = std::make_shared<FontPreviews>(fonts, std::filesystem::path(s.settings.dataDir) / "font-previews");
  router.rawPrefix("GET", "/font-previews/",
                   [previews](const HttpRequest& request) { return previews->serve(request); });
  // Only files of the scanned list are served, so no request can name another path.
  router.rawPrefix("GET", "/fonts/", [fonts](const HttpRequest& request) {
    std::string name = request.path.substr(std::string_view("/fonts/").size());
    auto font = std::ranges::find_if(*fonts, [&](const Font& f) { return f.fileName == name; });
    if (font == fonts->end()) return HttpResponse::text(404, "not found");
    // Read from disk on each request, so a font removed since the scan is still listed but answers
    // 500 here.
    auto bytes = file_io::readAll(font->path);
    if (!bytes) return HttpResponse::text(500, "cannot read font");
    return HttpResponse::bytes("application/octet-stream", std::move(*bytes));
  });
}

}  // namespace mireval::cloud
