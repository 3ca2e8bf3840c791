// The writer a task's choice names: the channels of its model in the order the creator ranked them,
// each tried when the one before it failed. A task that names no model (or one the configuration no
// longer has) is written offline.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "options/config_file.hpp"
#include "writing/openai_writer.hpp"
#include "writing/writer.hpp"

namespace mireval::cloud::writing {

struct NamedWriter {
  std::string name;  // the channel's name, for messages and log lines
  std::unique_ptr<Writer> writer;
};

// Tries its writers in order until one succeeds. Fails with the last failure's text, prefixed with the
// other channels' when several were tried; stops at once when cancelled.
class WriterChain final : public Writer {
 public:
  explicit WriterChain(std::vector<NamedWriter> writers);

  Result<Storyboard> storyboard(const FilmFacts& film, const WritingOptions& options,
                                const ContextPtr& context) override;
  Result<Highlights> highlights(const FilmFacts& film, const ContextPtr& context) override;

 private:
  template <class T, class Call>
  Result<T> firstSuccess(Call call);

  std::vector<NamedWriter> writers_;
};

// The writer for a model and a channel choice (a JSON array text of channel ids; empty = every usable
// channel of the model in the configuration's order). Disabled and unknown channels are left out.
std::unique_ptr<Writer> writerFor(const CloudConfig& config, int64_t modelId, const std::string& channelsJson,
                                  BusyPolicy busy = {});

}  // namespace mireval::cloud::writing
