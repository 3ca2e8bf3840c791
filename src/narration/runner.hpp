// The runner: drives one queued narration task through its stages (fetch the bundle, check the login,
// synthesise speech when asked, assemble) and reports every stage to the cloud as a task status and to
// the user as a "msgEvent". processNarrateTask is the narration queue's processor; NarrateCallback is
// the status relay of the assembly's stages and of the loopback callback route. Thread-safe; keeps no
// task state.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/context.hpp"
#include "cloud_client/http_api.hpp"
#include "contract/task_status.hpp"
#include "events/events.hpp"
#include "narration/assembly.hpp"
#include "narration/task.hpp"
#include "narration/voice_synthesis.hpp"

namespace mireval::narration {

// Shows a desktop notification: title, message.
using Notify = std::function<void(const std::string& title, const std::string& message)>;

class Runner {
 public:
  // `notify` (may be empty) tells the user of a finished video.
  Runner(cloud_client::HttpApi& api, events::Events& events, VoiceSynthesis& voice, Assembly& assembly,
         Notify notify = {})
      : api_{api}, events_{events}, voice_{voice}, assembly_{assembly}, notify_{std::move(notify)} {}

  // The queue's processor. Never throws: an unhandled failure of the run is reported as FAIL.
  void processNarrateTask(const ContextPtr& context, const Task& task);
  // The stage sequence; on failure the status to report is FAIL. The assembly's outcome is reported here
  // (reportAssembly), so a run that reached the assembly returns success and no status.
  std::pair<std::optional<contract::TaskStatus>, Status> DoNarrate(const ContextPtr& context, int64_t taskId,
                                                                   bool speek);
  // Relays a stage; a SUCCESS without a path becomes a FAIL. A failed push is logged and the user is
  // told ("反馈视频剪辑状态失败,请检查网络"); the caller goes on.
  void NarrateCallback(int64_t taskId, contract::TaskStatus status, std::optional<std::string> message,
                       std::optional<std::string> path);
  // The loopback callback route's form: a status text from outside. A text outside the contract's
  // statuses is logged and not relayed.
  void NarrateCallback(int64_t taskId, std::string_view statusText, std::optional<std::string> message,
                       std::optional<std::string> path);
  // Reports how an assembly of the task ended (finalStatus) and, for a finished video, notifies.
  void reportAssembly(const Context& context, int64_t taskId, const Result<std::string>& made);
  // A task asked to stop while it was still waiting: FAIL "任务已停止".
  void reportStoppedWhileWaiting(const Task& task);
  // One status push to the cloud.
  Status pushStatus(int64_t taskId, contract::TaskStatus status, std::optional<std::string> message,
                    std::optional<std::string> path);

 private:
  void pushStage(int64_t taskId, contract::TaskStatus status, const std::string& message);
  Result<std::shared_ptr<const cloud_client::UserInfo>> fetchAccount();

  cloud_client::HttpApi& api_;
  events::Events& events_;
  VoiceSynthesis& voice_;
  Assembly& assembly_;
  Notify notify_;
};

}  // namespace mireval::narration
