/*
 * Connects a Bindings registry to one Core object, with a helper for each group of operations.
 * Each handler is a lambda that holds the Core by reference and passes its arguments straight on,
 * so the Core must outlive the bindings. Core forwards the call to the module behind it, and
 * whatever that returns goes back through the lambda unchanged.
 */
#include "core/core.hpp"

namespace mireval::core {
namespace {

void bindQueue(Bindings& b, Core& core) {
  b.bind("Core", "AddNarrateTask", [&core](narration::NarrateTaskInfo info) { return core.AddNarrateTask(info); });
  // The braces without a return make this a handler with no result, unlike its neighbours, which
  // hand their value back.
  b.bind("Core", "InitNarrateTaskQueue", [&core] { core.InitNarrateTaskQueue(); });
  b.bind("Core", "GetNarrateTaskQueueCount", [&core] { return core.GetNarrateTaskQueueCount(); });
  b.bind("Core", "GetNarrateTaskRunningCount", [&core] { return core.GetNarrateTaskRunningCount(); });
}

void bindMaterial(Bindings& b, Core& core) {
  b.bind("Core", "ParseVideo",
         [&core](int64_t id, std::string path, std::string parseData) { return core.ParseVideo(id, path, parseData); });
}

void bindVoice(Bindings& b, Core& core) {
  b.bind("Core", "GetSavedVoices", [&core] { return core.GetSavedVoices(); });
  b.bind("Core", "SaveVoice", [&core](std::string path, std::string name) { return core.SaveVoice(path, name); });
  b.bind("Core", "DeleteSavedVoice", [&core](std::string id) { return core.DeleteSavedVoice(id); });
  b.bind("Core", "CloneVoice", [&core](std::string path, std::string name) { return core.CloneVoice(path, name); });
}

void bindFrame(Bindings& b, Core& core) {
  b.bind("Core", "GetKeyFrameList", [&core](int64_t id) { return core.GetKeyFrameList(id); });
  b.bind("Core", "GenerateKeyFrame",
         [&core](int64_t id, std::string video) { return core.GenerateKeyFrame(id, video); });
  b.bind("Core", "BlurSubtitle",
         [&core](std::string video, int top, int height) { return core.BlurSubtitle(video, top, height); });
  b.bind("Core", "DetectSubtitleBand", [&core](std::string video) { return core.DetectSubtitleBand(video); });
  // The third argument is a length, not an end position: start 10 with length 5 stops at 15.
  b.bind("Core", "ExtractAudio",
         [&core](std::string video, double start, double length) { return core.ExtractAudio(video, start, length); });
  b.bind("Core", "MergeAudio", [&core](std::vector<std::string> paths) { return core.MergeAudio(paths); });
  b.bind("Core", "MergeVideos", [&core](std::vector<std::string> paths) { return core.MergeVideos(paths); });
}

}  // namespace

// The four groups use distinct operation names. The desktop module registers under "Core" too, so
// a new name has to differ from its names as well.
void bindCore(Bindings& b, Core& core) {
  bindQueue(b, core);
  bindMaterial(b, core);
  bindVoice(b, core);
  bindFrame(b, core);
}

}  // namespace mireval::core
