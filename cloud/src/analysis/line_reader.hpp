// Reads the text lines of one band picture with Tesseract (its C++ API, LSTM models, one line at a
// time). The first language is the film's own and reads every line; the others are asked only when it
// reads a line with little confidence (an English line in a Chinese film), and the most confident
// reading wins. A reader is used by one thread at a time; each analysis worker opens its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/text_image.hpp"
#include "base/result.hpp"

namespace mireval::cloud::analysis {

struct Reading {
  std::string text;   // lines joined (a blank only between Latin words); blanks between Chinese characters removed
  int confidence{0};  // Tesseract's mean word confidence, 0..100
};

class LineReader {
 public:
  // Fails when the library cannot load the language data (named in the message).
  static Result<LineReader> open(const std::vector<std::string>& languages, const std::string& dataPath);
  LineReader(LineReader&&) noexcept;
  LineReader& operator=(LineReader&&) noexcept;
  ~LineReader();

  // The lines' readings joined (empty lines left out); the confidence is the lowest line's.
  Reading read(const std::vector<PaperImage>& lines);

 private:
  struct Engine;
  explicit LineReader(std::unique_ptr<Engine> engine);
  std::unique_ptr<Engine> engine_;
};

// Tesseract's text tidied: the line breaks of a two-line subtitle become one blank, blanks between two
// wide (CJK) characters go, runs of blanks fold.
std::string tidyReading(const std::string& raw);

}  // namespace mireval::cloud::analysis
