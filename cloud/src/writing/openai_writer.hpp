// The writer over an OpenAI-compatible chat endpoint (hosted, or llama.cpp, Ollama, vLLM on the
// creator's own machine). Each answer is checked (storyboard_check.hpp) before it is taken; a failing
// answer gets one repair round listing what was wrong, then the writer fails. A busy answer (429) with
// a Retry-After is waited out, within bounds and cancellably, before the writer gives up. Failures
// name the channel and the provider's status and reason, never the key. One instance per channel;
// calls may run side by side.
#pragma once

#include <chrono>

#include "options/config_file.hpp"
#include "providers/openai_client.hpp"
#include "writing/writer.hpp"

namespace mireval::cloud::writing {

struct BusyPolicy {
  std::chrono::seconds longestWait{30};  // a longer Retry-After gives up at once
  int retries{2};                        // busy answers waited out per question
};

class OpenAiWriter final : public Writer {
 public:
  OpenAiWriter(WriterChannel channel, BusyPolicy busy = {});

  Result<Storyboard> storyboard(const FilmFacts& film, const WritingOptions& options,
                                const ContextPtr& context) override;
  Result<Highlights> highlights(const FilmFacts& film, const ContextPtr& context) override;

 private:
  // The model's answer, busy answers waited out; failures in the creator's words.
  Result<std::string> ask(const std::vector<openai::ChatMessage>& messages, const ContextPtr& context);
  // Asks, reads and checks, with one repair round.
  template <class T, class Read, class Check>
  Result<T> askChecked(std::vector<openai::ChatMessage> messages, Read read, Check check, const ContextPtr& context);

  WriterChannel channel_;
  BusyPolicy busy_;
};

}  // namespace mireval::cloud::writing
