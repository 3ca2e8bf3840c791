// What the writer over an OpenAI-compatible chat endpoint asks, and how it reads the answers. The
// prompt carries the film's timed dialogue and shot changes and the task's options, and asks for JSON
// in the storyboard's (or highlight list's) form; an answer is read into drafts or into the list of
// what is wrong with it, for the repair round. Pure functions, thread-safe.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "providers/openai_client.hpp"
#include "writing/writer.hpp"

namespace mireval::cloud::writing {

template <class T>
using Reading = std::expected<T, std::vector<std::string>>;

std::vector<openai::ChatMessage> storyboardPrompt(const FilmFacts& film, const WritingOptions& options);
std::vector<openai::ChatMessage> highlightPrompt(const FilmFacts& film);

// The conversation so far with the model's answer and the list of its problems, asking for a corrected
// answer in full.
std::vector<openai::ChatMessage> repairPrompt(std::vector<openai::ChatMessage> conversation, const std::string& answer,
                                              const std::vector<std::string>& problems);

// {"segments": [{"start", "end", "narration", "ost"}]} (or the bare list); times in seconds, as numbers
// or numeric texts. A Markdown code fence around the JSON is tolerated.
Reading<std::vector<SegmentDraft>> readStoryboardAnswer(std::string_view content);
// {"highlight": [{"start", "end", "picture"}], "pain": [...], "romance": [...], "twist": [...]}.
Reading<Highlights> readHighlightAnswer(std::string_view content);

}  // namespace mireval::cloud::writing
