/*
 * Turns a film's files into its duration, shot changes and dialogue. A picture source is chosen
 * first and split into stretches, then the subtitle band is located and a pool of text readers
 * opened. Workers decode the stretches side by side, each filling its own StretchWork, and the
 * results are put together in film order before shots and cues are built from them. Speech
 * recognition runs only when no cue came out of the picture. Failures on the way become notes in
 * the facts, while cancellation makes the whole call fail.
 */
#include "analysis/film_analysis.hpp"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>

#include "analysis/cue_builder.hpp"
#include "analysis/film_pass.hpp"
#include "analysis/line_reader.hpp"
#include "analysis/text_image.hpp"
#include "base/bounded_parallel.hpp"
#include "base/crypto.hpp"
#include "base/log.hpp"
#include "base/process.hpp"
#include "media/probe.hpp"
#include "media/subtitle_band.hpp"
#include "providers/openai_client.hpp"

namespace mireval::cloud::analysis {
namespace {

constexpr double kSamplesPerSecond = 2;
constexpr double kSliceSeconds = 120;
constexpr double kSameText = 0.2;       // ink difference below which a sample shows the previous text again
constexpr double kShortestShot = 1.0;   // scene changes closer than this are one change
constexpr std::size_t kBandProbes = 3;  // pieces the band is looked for in
constexpr double kBandMargin = 0.35;    // of the band's height, read above and below it

struct PictureSource {
  std::vector<Stretch> stretches;
  std::vector<std::string> bandProbes;  // files the band is looked for in
  double duration{0};
  int width{0};
  int height{0};
};

// Gives nothing rather than an error when the original is unwanted, absent or unreadable, so that
// analyseFilm turns to the pieces. A 300-second film becomes slices of 120, 120 and 60 seconds,
// while the band is looked for once in the whole file.
std::optional<PictureSource> originalSource(const FilmFiles& files, const AnalysisSettings& settings) {
  std::error_code ec;
  if (!settings.preferOriginal || files.original.empty() || !std::filesystem::is_regular_file(files.original, ec)) {
    return std::nullopt;
  }
  auto info = media::GetVideoInfo(files.original);
  if (!info || info->D <= 0 || info->W <= 0) return std::nullopt;
  return PictureSource{.stretches = slicesOf(files.original, info->D, kSliceSeconds),
                       .bandProbes = {files.original},
                       .duration = info->D,
                       .width = info->W,
                       .height = info->H};
}

// Lays the pieces end to end: each piece's offset is the summed duration of those before it. One
// unreadable piece therefore fails the whole source, since the place of everything after it would
// be unknown.
Result<PictureSource> piecesSource(const FilmFiles& files) {
  PictureSource source;
  for (const auto& piece : files.pieces) {
    auto info = media::GetVideoInfo(piece);
    if (!info || info->D <= 0)
      return fail(errors::format("视频片段无法读取: {}", std::filesystem::path(piece).filename().string()));
    source.stretches.push_back({.path = piece, .offset = source.duration, .start = 0, .length = 0});
    source.duration += info->D;
    source.width = info->W;
    source.height = info->H;
  }
  if (source.stretches.empty()) return fail(errors::make("没有可读取的视频片段"));
  // The middle of the film is the likeliest to hold dialogue; its ends hold titles and credits.
  const std::size_t count = std::min(kBandProbes, files.pieces.size());
  // Takes the middle piece of each of count equal parts: 10 pieces and 3 probes give indexes 1, 5
  // and 8. With fewer pieces than probes, every piece is taken once.
  for (std::size_t i = 0; i < count; ++i)
    source.bandProbes.push_back(files.pieces[(2 * i + 1) * files.pieces.size() / (2 * count)]);
  return source;
}

// Keeps the most confident band among the probes. A probe that fails is logged and passed over, so
// one bad piece does not end the search.
std::optional<BandCut> findBand(const PictureSource& source) {
  std::optional<media::SubtitleBand> best;
  for (const auto& probe : source.bandProbes) {
    auto band = media::DetectSubtitleBand(probe);
    if (!band) {
      log::info("字幕区域检测失败: {}", band.error().message());
      continue;
    }
    if (band->Found && (!best || band->Confidence > best->Confidence)) best = *band;
  }
  if (!best) return std::nullopt;
  // The band is found on a few key frames; a sentence taller than those (a second line, an accent) must
  // still fit, and rows without text cost the reader nothing.
  const int margin = static_cast<int>(best->Height * kBandMargin);
  // A band 100 rows high at top 900 of a 1080-row picture gets a margin of 35 and is read from row
  // 865 to 1035. The clamps keep the cut inside the picture.
  const int top = std::max(0, best->Top - margin);
  const int bottom = std::min(source.height, best->Top + best->Height + margin);
  return BandCut::of(top, bottom - top, source.width);
}

// One reader per worker, lent out for a stretch at a time.
class ReaderPool {
 public:
  // All or nothing: the first reader that cannot be opened fails the pool, and those already
  // opened go with it.
  static Result<std::unique_ptr<ReaderPool>> open(const OcrSettings& ocr, int size) {
    auto pool = std::make_unique<ReaderPool>();
    for (int i = 0; i < size; ++i) {
      auto reader = LineReader::open(ocr.languages, ocr.dataPath);
      if (!reader) return fail(reader.error());
      pool->idle_.push_back(std::make_unique<LineReader>(std::move(*reader)));
    }
    return pool;
  }

  // Does not wait for a reader, so no more callers may hold one at once than the pool has.
  // analyseFilm keeps to this by using the same worker count for the pool and for the parallel
  // loop.
  std::unique_ptr<LineReader> take() {
    std::lock_guard lock{mutex_};
    auto reader = std::move(idle_.back());
    idle_.pop_back();
    return reader;
  }
  void give(std::unique_ptr<LineReader> reader) {
    std::lock_guard lock{mutex_};
    idle_.push_back(std::move(reader));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<LineReader>> idle_;
};

// Written by the one worker that has the stretch and read after all have ended, so it needs no
// lock. The stretch is borrowed from the PictureSource.
struct StretchWork {
  const Stretch* stretch{nullptr};
  std::vector<BandSample> samples;
  std::vector<double> scenes;
  std::optional<Error> error;
};

// The pictures of one unchanged line averaged: the text stays sharp while a moving scene behind it and
// the compression's noise wash out, so the reader gets cleaner glyphs than any single picture gives.
class LineAverage {
 public:
  // Keeps a pointer to the band for its size and time, so the frame must outlive its use in
  // picture().
  void add(const media::GreyFrame& band) {
    if (sum_.size() != band.pixels.size()) sum_.assign(band.pixels.size(), 0);
    for (std::size_t i = 0; i < band.pixels.size(); ++i) sum_[i] += band.pixels[i];
    ++count_;
    shape_ = &band;
  }
  bool empty() const { return count_ == 0; }
  // Must not be called while empty() holds: there would be no shape to copy and a division by
  // zero. The average carries the time of the last picture added.
  media::GreyFrame picture() const {
    media::GreyFrame average{
        .seconds = shape_->seconds, .width = shape_->width, .height = shape_->height, .pixels = {}};
    average.pixels.reserve(sum_.size());
    for (uint32_t total : sum_) average.pixels.push_back(static_cast<std::uint8_t>(total / count_));
    return average;
  }
  void clear() {
    count_ = 0;
    std::ranges::fill(sum_, 0);
  }

 private:
  std::vector<uint32_t> sum_;
  uint32_t count_{0};
  const media::GreyFrame* shape_{nullptr};
};

// Reads each unchanged line once, from the average of its pictures, and puts the reading on the
// sample that first showed it. That is possible only when the line has ended, so readings are
// filled in behind the loop.
std::vector<BandSample> readBands(const std::vector<media::GreyFrame>& bands, LineReader& reader) {
  std::vector<BandSample> samples;
  std::optional<InkMask> previous;
  LineAverage line;
  std::size_t lineStart = 0;  // the sample that first showed the line being averaged
  auto readLine = [&] {
    if (line.empty()) return;
    // When no lines are found in the average the sample keeps no reading, and buildCues starts no
    // cue from it.
    if (auto lines = linesOf(inkOf(line.picture())); !lines.empty()) samples[lineStart].reading = reader.read(lines);
    line.clear();
  };
  for (const auto& band : bands) {
    InkMask mask = inkOf(band);
    BandSample sample{.seconds = band.seconds, .text = looksLikeText(mask), .sameAsPrevious = false, .reading = {}};
    // Compared with the sample just before, not with the first of the line, so slow changes in the
    // background do not split a line.
    sample.sameAsPrevious = sample.text && previous && inkDifference(mask, *previous) < kSameText;
    // Must run before lineStart moves and before the new band is added, or the finished line would
    // be read into the wrong sample and blended with the next.
    if (!sample.sameAsPrevious) readLine();
    if (sample.text) {
      // The index this sample will get when it is pushed below.
      if (!sample.sameAsPrevious) lineStart = samples.size();
      line.add(band);
      previous = std::move(mask);
    } else {
      // Without a previous mask, text that returns after an empty sample starts a new line and is
      // read afresh; buildCues may still join the two.
      previous.reset();
    }
    samples.push_back(std::move(sample));
  }
  // The last line has no following sample to end it.
  readLine();
  return samples;
}

// Without a cut or readers only the scene changes are kept. The reader is taken after decoding, so
// it is not held while ffmpeg runs.
void workOn(StretchWork& work, const std::optional<BandCut>& cut, ReaderPool* readers, const ContextPtr& context) {
  auto pictures = readStretch(*work.stretch, cut, kSamplesPerSecond, context);
  if (!pictures) {
    work.error = pictures.error();
    return;
  }
  work.scenes = std::move(pictures->sceneChanges);
  if (!cut || !readers) return;
  auto reader = readers->take();
  work.samples = readBands(pictures->bands, *reader);
  readers->give(std::move(reader));
}

// Each moment is measured against the last one kept, not the last one seen. In a 60-second film
// 0.4, 10, 10.6, 11.2 and 59.5 become 10 and 11.2: the ends fall within a second of the film's
// edges, and 10.6 is too close to 10.
std::vector<double> shotsOf(std::vector<double> scenes, double duration) {
  std::ranges::sort(scenes);
  std::vector<double> shots;
  for (double moment : scenes) {
    if (moment < kShortestShot || moment > duration - kShortestShot) continue;
    if (!shots.empty() && moment - shots.back() < kShortestShot) continue;
    shots.push_back(std::round(moment * 1000) / 1000);
  }
  return shots;
}

// The sound for speech recognition: the uploaded file, else the original's sound cut out to a small file.
class SoundFile {
 public:
  SoundFile(const FilmFiles& files, const std::string& scratchDir, const ContextPtr& context) {
    std::error_code ec;
    if (!files.sound.empty() && std::filesystem::is_regular_file(files.sound, ec)) {
      path_ = files.sound;
      return;
    }
    if (files.original.empty() || !std::filesystem::is_regular_file(files.original, ec)) return;
    std::filesystem::create_directories(scratchDir, ec);
    std::string out = (std::filesystem::path(scratchDir) / (crypto::uuidV4() + ".mp3")).string();
    // Mono at 32 kbit/s takes about 14.4 MB for an hour of film. The "file:" prefix keeps ffmpeg
    // from taking a colon in the path for a protocol.
    auto outcome = process::run(
        {.argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", "file:" + files.original,
                  "-vn", "-ac", "1", "-ar", "16000", "-b:a", "32k", "file:" + out},
         .capture = process::Capture::Combined,
         .context = context});
    // Set even when ffmpeg fails, so that the destructor also removes a half-written file; path_
    // stays empty then, which tells the caller there is no sound.
    owned_ = out;
    if (outcome && outcome->succeeded()) path_ = out;
  }
  ~SoundFile() {
    std::error_code ec;
    if (!owned_.empty()) std::filesystem::remove(owned_, ec);
  }
  // A copy would delete the file while the other object still points to it.
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string owned_;
};

// The caller must have checked that settings.transcription is set. Nothing returned means a
// failure told in note; an empty list means the recognition worked but heard no speech. The sound
// file lives until the return, so it is there for the whole request.
std::optional<std::vector<Cue>> transcribe(const FilmFiles& files, const AnalysisRun& run, std::string& note) {
  SoundFile sound(files, run.scratchDir, run.context);
  if (sound.path().empty()) {
    note = "没有可供语音识别的音频";
    return std::nullopt;
  }
  auto cues = openai::transcribe(*run.settings.transcription, sound.path(), run.context);
  if (!cues) {
    note = "语音识别失败: " + cues.error().error.message();
    log::info("{}", note);
    return std::nullopt;
  }
  return std::move(*cues);
}

}  // namespace

Result<FilmFacts> analyseFilm(const FilmFiles& files, const AnalysisRun& run) {
  if (run.context) {
    if (auto e = run.context->err()) return fail(*e);
  }
  FilmFacts facts;
  auto source = originalSource(files, run.settings);
  if (!source) {
    auto pieces = piecesSource(files);
    if (!pieces) {
      // With no picture to measure, the duration is the one the client gave.
      facts.duration = files.duration;
      facts.note = "未能读取影片画面: " + pieces.error().message();
      return facts;
    }
    source = std::move(*pieces);
  }
  facts.duration = source->duration;
  std::optional<BandCut> cut;
  std::unique_ptr<ReaderPool> readers;
  std::vector<std::string> notes;
  if (run.settings.ocr.enabled) {
    cut = findBand(*source);
    if (!cut) notes.push_back("未找到字幕区域");
  }
  if (cut) {
    auto pool = ReaderPool::open(run.settings.ocr, std::max(1, run.workers));
    if (pool) {
      readers = std::move(*pool);
    } else {
      log::info("文字识别不可用: {}", pool.error().message());
      notes.push_back("文字识别不可用: " + pool.error().message());
      // Without readers the band would be decoded for nothing; dropping the cut leaves a pass for
      // scene changes only.
      cut.reset();
    }
  }
  std::vector<StretchWork> works;
  // The works point into source->stretches, which must stay unchanged until the workers are done.
  for (const auto& stretch : source->stretches)
    works.push_back({.stretch = &stretch, .samples = {}, .scenes = {}, .error = {}});
  parallel::forEachBounded(
      works, static_cast<std::size_t>(std::max(1, run.workers)),
      [&](StretchWork& work) { workOn(work, cut, readers.get(), run.context); },
      [&] { return run.context && run.context->err().has_value(); });
  // Checked before the results are used, because cancelled stretches would otherwise pass for a
  // film with little dialogue.
  if (run.context) {
    if (auto e = run.context->err()) return fail(*e);
  }
  std::vector<BandSample> samples;
  std::vector<double> scenes;
  // Goes by the order of works, not by which worker ended first, which keeps the samples in the
  // film order buildCues needs. A failed stretch adds a note and leaves a gap.
  for (auto& work : works) {
    if (work.error) {
      log::info("读取画面失败: {}", work.error->message());
      notes.push_back(work.error->message());
    }
    samples.insert(samples.end(), work.samples.begin(), work.samples.end());
    scenes.insert(scenes.end(), work.scenes.begin(), work.scenes.end());
  }
  facts.shots = shotsOf(std::move(scenes), facts.duration);
  // The interval is 1 / 2 = 0.5 seconds. A line that runs across two stretches is read in both,
  // and buildCues brings it together by its text.
  facts.dialogue = buildCues(samples, 1 / kSamplesPerSecond);
  if (!facts.dialogue.empty()) {
    facts.source = DialogueSource::Subtitles;
  } else if (run.settings.transcription) {
    std::string note;
    if (auto cues = transcribe(files, run, note); cues && !cues->empty()) {
      facts.dialogue = std::move(*cues);
      facts.source = DialogueSource::Speech;
    } else if (!note.empty()) {
      notes.push_back(note);
    }
  }
  if (run.context) {
    if (auto e = run.context->err()) return fail(*e);
  }
  // Goes to the front, so the note opens with the outcome and the reasons follow.
  if (facts.dialogue.empty()) notes.insert(notes.begin(), "未能读取影片对白");
  facts.note = fmt::format("{}", fmt::join(notes, "; "));
  return facts;
}

}  // namespace mireval::cloud::analysis
