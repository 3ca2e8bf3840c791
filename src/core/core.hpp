// The bound `Core` service: thin operations for the page that forward to the modules. Each concern
// registers its own operations under the service name "Core": the queue's and the materials' here,
// login and desktop operations in their modules.
#pragma once

#include "base/bindings.hpp"
#include "materials/material_import.hpp"
#include "materials/media_tools.hpp"
#include "materials/voice_clone.hpp"
#include "materials/voice_library.hpp"
#include "narration/narrate_queue.hpp"

namespace mireval::core {

// What Core forwards to; every part must outlive it.
struct CoreParts {
  narration::NarrateQueue& queue;
  materials::MaterialImport& import;
  materials::VoiceLibrary& voices;
  materials::VoiceCloning& cloning;
  materials::MediaTools& tools;
};

class Core {
 public:
  explicit Core(CoreParts parts) : parts_{parts} {}

  // Queue.
  bool AddNarrateTask(const narration::NarrateTaskInfo& info) { return parts_.queue.AddNarrateTask(info); }
  void InitNarrateTaskQueue() { parts_.queue.InitNarrateTaskQueue(); }
  int GetNarrateTaskQueueCount() const { return parts_.queue.GetNarrateTaskQueueCount(); }
  int GetNarrateTaskRunningCount() const { return parts_.queue.GetNarrateTaskRunningCount(); }

  // Material import.
  Status ParseVideo(int64_t id, const std::string& path, const std::string& parseData) {
    return parts_.import.ParseVideo(id, path, parseData);
  }

  // Voice library and cloning.
  Result<std::vector<materials::SavedVoice>> GetSavedVoices() { return parts_.voices.GetSavedVoices(); }
  Result<materials::SavedVoice> SaveVoice(const std::string& path, const std::string& name) {
    return parts_.voices.SaveVoice(path, name);
  }
  Status DeleteSavedVoice(const std::string& id) { return parts_.voices.DeleteSavedVoice(id); }
  Result<json::OrderedJson> CloneVoice(const std::string& path, const std::string& name) {
    return parts_.cloning.CloneVoice(path, name);
  }

  // Media tools.
  Result<std::vector<std::string>> GetKeyFrameList(int64_t id) { return parts_.tools.GetKeyFrameList(id); }
  Result<bool> GenerateKeyFrame(int64_t id, const std::string& video) {
    return parts_.tools.GenerateKeyFrame(id, video);
  }
  Result<json::Json> BlurSubtitle(const std::string& video, int top, int height) {
    return parts_.tools.BlurSubtitle(video, top, height);
  }
  Result<media::SubtitleBand> DetectSubtitleBand(const std::string& video) {
    return parts_.tools.DetectSubtitleBand(video);
  }
  Result<std::string> ExtractAudio(const std::string& video, double start, double length) {
    return parts_.tools.ExtractAudio(video, start, length);
  }
  Result<std::string> MergeAudio(const std::vector<std::string>& paths) { return parts_.tools.MergeAudio(paths); }
  Result<std::string> MergeVideos(const std::vector<std::string>& paths) { return parts_.tools.MergeVideos(paths); }

 private:
  CoreParts parts_;
};

// Registers the queue operations (Core.AddNarrateTask, GetNarrateTaskQueueCount,
// GetNarrateTaskRunningCount, InitNarrateTaskQueue) and the materials operations (Core.ParseVideo,
// GetSavedVoices, SaveVoice, DeleteSavedVoice, CloneVoice, GetKeyFrameList, GenerateKeyFrame,
// BlurSubtitle, DetectSubtitleBand, ExtractAudio, MergeAudio, MergeVideos).
void bindCore(Bindings& bindings, Core& core);

}  // namespace mireval::core
