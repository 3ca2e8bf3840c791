#include "analysis/line_reader.hpp"

#include <tesseract/baseapi.h>

#include <fmt/format.h>

#include "media/utf8_text.hpp"

namespace mireval::devcloud::analysis {
namespace {

constexpr int kSourceDpi = 300;  // says nothing true of a video, but keeps the library from guessing

bool isWide(char32_t c) { return c >= 0x2E80; }

}  // namespace

struct LineReader::Engine {
  tesseract::TessBaseAPI api;
  ~Engine() { api.End(); }
};

LineReader::LineReader(std::unique_ptr<Engine> engine) : engine_{std::move(engine)} {}
LineReader::LineReader(LineReader&&) noexcept = default;
LineReader& LineReader::operator=(LineReader&&) noexcept = default;
LineReader::~LineReader() = default;

Result<LineReader> LineReader::open(const std::vector<std::string>& languages, const std::string& dataPath) {
  std::string joined = fmt::format("{}", fmt::join(languages, "+"));
  if (joined.empty()) return fail(errors::make("未配置文字识别语言"));
  auto engine = std::make_unique<Engine>();
  // The library prints its warnings unless told where to put them.
  engine->api.SetVariable("debug_file", "/dev/null");
  if (engine->api.Init(dataPath.empty() ? nullptr : dataPath.c_str(), joined.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
    return fail(errors::format("文字识别无法加载语言数据 {}", joined));
  }
  engine->api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
  return LineReader(std::move(engine));
}

Reading LineReader::read(const PaperImage& image) {
  auto& api = engine_->api;
  api.SetImage(image.pixels.data(), image.width, image.height, 1, image.width);
  api.SetSourceResolution(kSourceDpi);
  std::unique_ptr<char[]> text(api.GetUTF8Text());
  Reading reading{.text = text ? tidyReading(text.get()) : std::string{}, .confidence = api.MeanTextConf()};
  api.Clear();
  return reading;
}

std::string tidyReading(const std::string& raw) {
  auto chars = media::splitUtf8(raw);
  std::string out;
  char32_t last = 0;  // the last character kept, 0 at the start
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (!media::isSpace(chars[i].code)) {
      out += chars[i].bytes;
      last = chars[i].code;
      continue;
    }
    if (last == 0 || last == U' ') continue;
    std::size_t next = i + 1;
    while (next < chars.size() && media::isSpace(chars[next].code)) ++next;
    if (next == chars.size()) break;
    // A blank between two wide characters is the reader's spacing, not the text's.
    if (isWide(last) && isWide(chars[next].code)) continue;
    out += ' ';
    last = U' ';
  }
  return out;
}

}  // namespace mireval::devcloud::analysis
