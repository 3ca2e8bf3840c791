// Speech synthesis of a task before it is clipped: the cloud speaks one narration segment per request
// (at most 3 in flight per task, two attempts each), every recording lands in temp/speech/ and its path
// in the segment's SpeechDir, and the paths are reported back to the cloud for later runs.
// Runs on the task's queue worker; one instance serves every task.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "cloud_client/account.hpp"
#include "cloud_client/http_api.hpp"
#include "cloud_client/narrate_records.hpp"

namespace mireval::narration {

class VoiceSynthesis {
 public:
  static constexpr int kSlots = 3;

  explicit VoiceSynthesis(cloud_client::HttpApi& api) : api_{api} {}

  // The whole synthesis of a task: fails without an account record, else synthesises and reports.
  Status SynthesizeSpeech(const ContextPtr& context, const std::shared_ptr<const cloud_client::UserInfo>& user,
                          cloud_client::ClipNarrate& bundle);
  // Synthesises every narration segment, writing SpeechDir of those that succeed. Partial failures are
  // logged; only a failure of every segment of the list (or a cancellation) fails it.
  Status GenerateHttpApiGen(const ContextPtr& context, std::vector<cloud_client::NarrateSegment>& segments,
                            const std::optional<cloud_client::Voice>& voice, const cloud_client::NarrateTask& task);
  // One recording, with one immediate retry.
  Result<std::string> generateVoiceWithRetry(const ContextPtr& context, std::optional<int64_t> voiceId,
                                             int64_t segmentId, const std::optional<std::string>& cloneName);
  // Reports the speech paths; fails with "部分片段合成语音失败" when a narration segment has none.
  Status UpdateVoice(int64_t taskId, const std::vector<cloud_client::NarrateSegment>& segments);

 private:
  cloud_client::HttpApi& api_;
};

// A narration segment gets speech: it keeps no source sound and has a sentence.
inline bool needsSpeech(const cloud_client::NarrateSegment& s) {
  return s.OST != 1 && !s.Narration.empty();
}

}  // namespace mireval::narration
