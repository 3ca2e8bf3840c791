/*
 * Takes one task from fetching its bundle through optional speech synthesis to the assembly,
 * checking for cancellation before each stage. Errors from before the assembly travel back to
 * processNarrateTask, which pushes them as a status; the assembly's outcome goes through
 * reportAssembly and NarrateCallback instead. A push that fails does not stop the run.
 */
#include "narration/runner.hpp"

#include "base/log.hpp"
#include "cloud_client/account.hpp"
#include "cloud_client/api.hpp"

namespace mireval::narration {

using contract::TaskStatus;

namespace {

constexpr const char* kPushFailed = "反馈视频剪辑状态失败,请检查网络";

std::optional<Error> cancelledRun(const ContextPtr& context) {
  if (auto e = context->err()) return errors::wrap("任务已取消: %w", *e);
  return std::nullopt;
}

}  // namespace

Status Runner::pushStatus(int64_t taskId, TaskStatus status, std::optional<std::string> message,
                          std::optional<std::string> path) {
  return api_.UpdateNarrateTaskStatus(taskId, status, std::move(message), std::move(path));
}

void Runner::pushStage(int64_t taskId, TaskStatus status, const std::string& message) {
  // A lost stage message costs the user only a notice; the run goes on, and a later push can still
  // bring the cloud up to date.
  if (!pushStatus(taskId, status, message, std::nullopt)) events_.MsgEvent(kPushFailed);
}

void Runner::processNarrateTask(const ContextPtr& context, const Task& task) {
  if (context->cancelled()) {
    log::line("任务上下文已取消，processNarrateTask提前返回");
    return;
  }
  try {
    auto [status, result] = DoNarrate(context, task.ID, task.Speek);
    // Success here includes a run whose assembly failed, because reportAssembly has already
    // reported that outcome.
    if (result) return;
    const auto& text = result.error().message();
    events_.MsgEvent(text);
    if (!pushStatus(task.ID, status.value_or(TaskStatus::Fail), text, std::nullopt)) {
      log::info("提交失败: {}", text);
      events_.MsgEvent(kPushFailed);
    }
  } catch (const std::exception& e) {
    // An exception skips the error path above, so the Fail status is pushed here; otherwise the
    // cloud would keep the last stage it was told.
    log::info("处理解说任务[{}]时发生panic: {}", task.ID, e.what());
    auto text = fmt::format("处理任务时发生错误: {}", e.what());
    auto pushed = pushStatus(task.ID, TaskStatus::Fail, std::move(text), std::nullopt);
    if (!pushed) log::info("更新任务状态失败: {}", pushed.error().message());
  }
}

Result<std::shared_ptr<const cloud_client::UserInfo>> Runner::fetchAccount() {
  auto user = cloud_client::FetchUserInfo(api_);
  if (!user) return fail(user.error());
  return std::make_shared<const cloud_client::UserInfo>(std::move(*user));
}

std::pair<std::optional<TaskStatus>, Status> Runner::DoNarrate(const ContextPtr& context, int64_t taskId, bool speek) {
  auto failed = [](Error e) {
    return std::pair<std::optional<TaskStatus>, Status>{TaskStatus::Fail, fail(std::move(e))};
  };
  if (auto c = cancelledRun(context)) return failed(*c);
  auto bundle = api_.GetNarrateTask(taskId);
  if (!bundle) return failed(errors::wrap("获取剪辑任务失败: %w", bundle.error()));
  if (bundle->Segment.empty()) return failed(errors::make("剪辑失败: 请先生成分镜"));
  const int64_t id = bundle->Task.ID;
  pushStage(id, TaskStatus::Clip, "合成语音中");

  if (auto c = cancelledRun(context)) return failed(*c);
  auto account = fetchAccount();
  if (!account) return failed(account.error());

  if (auto c = cancelledRun(context)) return failed(*c);
  if (speek) {
    // Synthesis writes the speech paths and measured lengths into the bundle itself, and the same
    // bundle is handed to the assembly below, so this has to finish first.
    if (auto spoken = voice_.SynthesizeSpeech(context, *account, *bundle); !spoken) {
      return failed(errors::wrap("合成语音失败: %w", spoken.error()));
    }
    pushStage(id, TaskStatus::VoiceOk, "合成语音完成");
  }

  if (auto c = cancelledRun(context)) return failed(*c);
  pushStage(id, TaskStatus::Clip, "开始剪辑");
  // Stages are relayed without a path, so a Success sent this way would be turned into a Fail; the
  // finished video's path travels through reportAssembly.
  auto made = assembly_.ClipNarrator(context, *bundle, [this, id](TaskStatus status, const std::string& message) {
    NarrateCallback(id, status, message, std::nullopt);
  });
  reportAssembly(*context, id, made);
  // No error is returned even when the assembly failed, or processNarrateTask would push a second
  // status for the same run.
  return {std::nullopt, {}};
}

void Runner::reportAssembly(const Context& context, int64_t taskId, const Result<std::string>& made) {
  auto final = finalStatus(context, made);
  NarrateCallback(taskId, final.status, std::move(final.message), std::move(final.path));
  // Depends on the video alone: the notification appears even if the cloud could not be told.
  if (made && notify_) notify_("成功", fmt::format("任务:{},视频剪辑已完成", taskId));
}

void Runner::NarrateCallback(int64_t taskId, TaskStatus status, std::optional<std::string> message,
                             std::optional<std::string> path) {
  // Shown before the push, since the message is moved away below.
  if (message) events_.MsgEvent(*message);
  Status pushed;
  // Here the user sees the original message followed by the replacement text, while the cloud gets
  // only the Fail with the replacement.
  if (status == TaskStatus::Success && !path) {
    const std::string text = "解说视频剪辑成功，但未返回保存地址";
    events_.MsgEvent(text);
    pushed = pushStatus(taskId, TaskStatus::Fail, text, std::nullopt);
  } else {
    pushed = pushStatus(taskId, status, std::move(message), std::move(path));
  }
  // The cloud keeps showing the last status it heard: a lost SUCCESS or FAIL leaves the task's card
  // stuck, so the user learns that the cloud missed it.
  if (!pushed) {
    log::info("反馈任务状态失败: {}", pushed.error().message());
    events_.MsgEvent(kPushFailed);
  }
}

void Runner::NarrateCallback(int64_t taskId, std::string_view statusText, std::optional<std::string> message,
                             std::optional<std::string> path) {
  // An unknown text ends here without a push, so the cloud keeps the status it has.
  auto status = contract::taskStatusNamed(statusText);
  if (!status) {
    log::info("任务[{}]的回调状态未知，不予反馈: {}", taskId, statusText);
    return;
  }
  NarrateCallback(taskId, *status, std::move(message), std::move(path));
}

void Runner::reportStoppedWhileWaiting(const Task& task) {
  const std::string text = "任务已停止";
  if (auto pushed = pushStatus(task.ID, TaskStatus::Fail, text, std::nullopt); !pushed) {
    // A failed push is only logged; unlike NarrateCallback, this sends the user no event.
    log::info("反馈任务状态失败: {}", pushed.error().message());
  }
}

}  // namespace mireval::narration
