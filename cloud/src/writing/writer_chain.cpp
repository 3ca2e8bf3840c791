/*
 * Builds the writer for a task's model and channels and runs its channels as a fallback sequence.
 * writerFor resolves the ids to enabled channels and wraps them in a WriterChain, whose two public
 * calls share firstSuccess. The offline writer steps in when the model is unknown or no channel
 * remains, so the caller gets a writer in every case.
 */
#include "writing/writer_chain.hpp"

#include <algorithm>

#include "base/json.hpp"
#include "base/log.hpp"
#include "writing/offline_writer.hpp"

namespace mireval::cloud::writing {
namespace {

std::unique_ptr<Writer> channelWriter(const WriterChannel& channel, BusyPolicy busy) {
  if (channel.kind == WriterKind::OpenAi) return std::make_unique<OpenAiWriter>(channel, busy);
  return std::make_unique<OfflineWriter>();
}

std::vector<int64_t> chosenIds(const WriterModel& model, const std::string& channelsJson) {
  std::vector<int64_t> ids;
  // Parsing does not throw; malformed text gives a value that is not an array.
  auto chosen = json::Json::parse(channelsJson.empty() ? "null" : channelsJson, nullptr, false);
  if (chosen.is_array()) {
    for (const auto& id : chosen) {
      if (id.is_number_integer()) ids.push_back(id.get<int64_t>());
    }
  }
  // A choice that is no array, or holds no integers, selects all the model's channels in
  // configured order.
  if (ids.empty()) {
    for (const WriterChannel& channel : model.channels) ids.push_back(channel.id);
  }
  return ids;
}

}  // namespace

WriterChain::WriterChain(std::vector<NamedWriter> writers) : writers_{std::move(writers)} {}

// The template is private and both of its uses are below, so its body can stay out of the header.
template <class T, class Call>
Result<T> WriterChain::firstSuccess(Call call) {
  std::string failures;
  for (size_t i = 0; i < writers_.size(); ++i) {
    Result<T> written = call(*writers_[i].writer);
    // Cancellation ends the chain like a success does, since trying further channels would go
    // against the caller's wish to stop.
    if (written || errors::isCanceled(written.error())) return written;
    log::info("通道[{}]未能完成：{}", writers_[i].name, written.error().message());
    if (i + 1 == writers_.size()) {
      // A lone writer's error is returned unchanged. When writers fail with a, b and c, the text
      // joins all three in the order tried.
      if (failures.empty()) return written;
      return fail(Error("所有通道均失败：" + failures + "；" + written.error().message()));
    }
    failures += (failures.empty() ? "" : "；") + written.error().message();
  }
  // Reached only with no writers at all, as the last round of the loop returns. writerFor does not
  // build such a chain.
  return fail(errors::make("没有可用的通道"));
}

Result<Storyboard> WriterChain::storyboard(const FilmFacts& film, const WritingOptions& options,
                                           const ContextPtr& context) {
  return firstSuccess<Storyboard>([&](Writer& w) { return w.storyboard(film, options, context); });
}

Result<Highlights> WriterChain::highlights(const FilmFacts& film, const ContextPtr& context) {
  return firstSuccess<Highlights>([&](Writer& w) { return w.highlights(film, context); });
}

std::unique_ptr<Writer> writerFor(const CloudConfig& config, int64_t modelId, const std::string& channelsJson,
                                  BusyPolicy busy) {
  auto model = std::ranges::find(config.models, modelId, &WriterModel::id);
  if (model == config.models.end()) return std::make_unique<OfflineWriter>();
  std::vector<NamedWriter> writers;
  for (int64_t id : chosenIds(*model, channelsJson)) {
    auto channel = std::ranges::find(model->channels, id, &WriterChannel::id);
    // Ids that match no channel of this model are skipped, so a stale choice still works with the
    // ids that remain.
    if (channel == model->channels.end() || channel->disabled) continue;
    writers.push_back({channel->name, channelWriter(*channel, busy)});
  }
  if (writers.empty()) return std::make_unique<OfflineWriter>();
  return std::make_unique<WriterChain>(std::move(writers));
}

}  // namespace mireval::cloud::writing
