#include "analysis/line_reader.hpp"

#include <tesseract/baseapi.h>

#include <fmt/format.h>

#include "media/utf8_text.hpp"

namespace mireval::cloud::analysis {
namespace {

constexpr int kSourceDpi = 300;  // says nothing true of a video, but keeps the library from guessing
constexpr int kSureEnough = 80;  // a confidence from which the other languages are not asked

bool isWide(char32_t c) {
  return c >= 0x2E80;
}

const char* wideMark(char32_t c) {
  switch (c) {
    case U'!':
      return "！";
    case U'?':
      return "？";
    case U',':
      return "，";
    case U';':
      return "；";
    case U':':
      return "：";
    default:
      return nullptr;
  }
}

// Most of a reading's characters are Han (or other wide) script: the line is no Latin line, and the
// languages after the first are not asked.
bool mostlyWide(const std::string& text) {
  std::size_t wide = 0;
  std::size_t all = 0;
  for (const auto& c : media::splitUtf8(text)) {
    if (media::isSpace(c.code)) continue;
    ++all;
    if (isWide(c.code)) ++wide;
  }
  return all > 0 && wide * 2 >= all;
}

}  // namespace

// One Tesseract engine per language, each reading single lines.
struct LineReader::Engine {
  struct Language {
    tesseract::TessBaseAPI api;
    ~Language() { api.End(); }
  };
  std::vector<std::unique_ptr<Language>> languages;

  static Reading read(Language& language, const PaperImage& image) {
    auto& api = language.api;
    api.SetImage(image.pixels.data(), image.width, image.height, 1, image.width);
    api.SetSourceResolution(kSourceDpi);
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    Reading reading{.text = text ? tidyReading(text.get()) : std::string{}, .confidence = api.MeanTextConf()};
    api.Clear();
    return reading;
  }
};

LineReader::LineReader(std::unique_ptr<Engine> engine) : engine_{std::move(engine)} {}
LineReader::LineReader(LineReader&&) noexcept = default;
LineReader& LineReader::operator=(LineReader&&) noexcept = default;
LineReader::~LineReader() = default;

Result<LineReader> LineReader::open(const std::vector<std::string>& languages, const std::string& dataPath) {
  if (languages.empty()) return fail(errors::make("未配置文字识别语言"));
  auto engine = std::make_unique<Engine>();
  for (const auto& name : languages) {
    auto language = std::make_unique<Engine::Language>();
    // The library prints its warnings unless told where to put them.
    language->api.SetVariable("debug_file", "/dev/null");
    if (language->api.Init(dataPath.empty() ? nullptr : dataPath.c_str(), name.c_str(), tesseract::OEM_LSTM_ONLY) !=
        0) {
      return fail(errors::format("文字识别无法加载语言数据 {}", name));
    }
    language->api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    engine->languages.push_back(std::move(language));
  }
  return LineReader(std::move(engine));
}

Reading LineReader::read(const std::vector<PaperImage>& lines) {
  std::vector<std::string> texts;
  int confidence = 100;
  for (const auto& line : lines) {
    Reading best;
    for (auto& language : engine_->languages) {
      Reading reading = Engine::read(*language, line);
      if (best.text.empty() || reading.confidence > best.confidence) best = std::move(reading);
      if (best.confidence >= kSureEnough || mostlyWide(best.text)) break;
    }
    if (best.text.empty()) continue;
    texts.push_back(std::move(best.text));
    confidence = std::min(confidence, best.confidence);
  }
  if (texts.empty()) return {};
  return {.text = tidyReading(fmt::format("{}", fmt::join(texts, "\n"))), .confidence = confidence};
}

std::string tidyReading(const std::string& raw) {
  auto chars = media::splitUtf8(raw);
  std::string out;
  char32_t last = 0;  // the last character kept, 0 at the start
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (!media::isSpace(chars[i].code)) {
      // Chinese text has full-width marks; the reader sometimes gives their narrow look-alikes.
      const char* wide = isWide(last) ? wideMark(chars[i].code) : nullptr;
      if (wide && out.ends_with(' ')) out.pop_back();
      out += wide ? std::string_view(wide) : chars[i].bytes;
      last = wide ? U'\uFF01' : chars[i].code;
      continue;
    }
    if (last == 0 || last == U' ') continue;
    std::size_t next = i + 1;
    while (next < chars.size() && media::isSpace(chars[next].code)) ++next;
    if (next == chars.size()) break;
    // A blank between two wide characters (or before a mark that follows one) is the reader's spacing.
    if (isWide(last) && (isWide(chars[next].code) || wideMark(chars[next].code))) continue;
    out += ' ';
    last = U' ';
  }
  return out;
}

}  // namespace mireval::cloud::analysis
