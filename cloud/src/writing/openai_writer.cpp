/*
 * Puts a question to one chat channel and lets only checked answers through. The two public
 * methods supply a prompt, a reader and a check to askChecked, which runs the repair round on top
 * of ask; ask handles the call itself and waits out busy answers. Each round calls ask anew and so
 * has its own count of busy retries.
 */
#include "writing/openai_writer.hpp"

#include "base/log.hpp"
#include "writing/openai_prompts.hpp"
#include "writing/storyboard_check.hpp"

namespace mireval::cloud::writing {
namespace {

constexpr int kTooManyRequests = 429;
constexpr size_t kProblemsShown = 3;  // in the task's message; the model hears them all

// Five problems with a limit of three give three texts followed by "等5处问题", which names the total
// and not the remainder.
std::string joined(const std::vector<std::string>& problems, size_t most) {
  std::string text;
  for (size_t i = 0; i < problems.size() && i < most; ++i) text += (i ? "；" : "") + problems[i];
  if (problems.size() > most) text += fmt::format("等{}处问题", problems.size());
  return text;
}

}  // namespace

OpenAiWriter::OpenAiWriter(WriterChannel channel, BusyPolicy busy) : channel_{std::move(channel)}, busy_{busy} {}

// With two retries a question is sent at most three times.
Result<std::string> OpenAiWriter::ask(const std::vector<openai::ChatMessage>& messages, const ContextPtr& given) {
  ContextPtr context = given ? given : Context::background();
  for (int attempt = 0;; ++attempt) {
    auto answer = openai::chat(channel_.http, messages, true, context);
    if (answer) return *answer;
    const openai::CallFailure& failure = answer.error();
    // Cancellation is passed on unwrapped, so it is not reported as a failure of the channel.
    if (errors::isCanceled(failure.error)) return fail(failure.error);
    // A 429 without Retry-After is not waited out; a wait equal to the longest allowed still is.
    bool waitable =
        failure.status == kTooManyRequests && failure.retryAfter && *failure.retryAfter <= busy_.longestWait;
    if (!waitable || attempt >= busy_.retries) {
      // fmt fills in the channel's name and leaves %w in place for errors::wrap.
      return fail(errors::wrap(fmt::format("通道「{}」请求失败：%w", channel_.name), failure.error));
    }
    log::info("通道[{}]繁忙，{}秒后重试", channel_.name, failure.retryAfter->count());
    if (context->sleepFor(*failure.retryAfter)) return fail(errors::canceled());
  }
}

// A failed call ends the exchange at once; only an answer that cannot be read or does not pass its
// check earns the repair round. The check runs only on a value that was read.
template <class T, class Read, class Check>
Result<T> OpenAiWriter::askChecked(std::vector<openai::ChatMessage> messages, Read read, Check check,
                                   const ContextPtr& context) {
  constexpr int kRepairRounds = 1;
  for (int round = 0;; ++round) {
    auto answer = ask(messages, context);
    if (!answer) return fail(answer.error());
    auto value = read(*answer);
    std::vector<std::string> problems = value ? check(*value) : value.error();
    if (problems.empty()) return std::move(*value);
    log::info("通道[{}]的回答不合格（第{}轮）：{}", channel_.name, round + 1, joined(problems, problems.size()));
    if (round >= kRepairRounds) {
      return fail(errors::format("通道「{}」返回的内容不合格：{}", channel_.name, joined(problems, kProblemsShown)));
    }
    // The conversation grows by the answer and its problems, so the next round sees both.
    messages = repairPrompt(std::move(messages), *answer, problems);
  }
}

Result<Storyboard> OpenAiWriter::storyboard(const FilmFacts& film, const WritingOptions& options,
                                            const ContextPtr& context) {
  if (!(film.duration > 0)) return fail(errors::make("无法获取素材时长，请先解析素材"));
  // The check judges the drafts against the same film and options the prompt was built from.
  auto segments = askChecked<std::vector<SegmentDraft>>(
      storyboardPrompt(film, options), readStoryboardAnswer,
      [&](const std::vector<SegmentDraft>& drafts) { return storyboardProblems(drafts, film, options); }, context);
  if (!segments) return fail(segments.error());
  return Storyboard{.segments = std::move(*segments), .message = {}};
}

Result<Highlights> OpenAiWriter::highlights(const FilmFacts& film, const ContextPtr& context) {
  if (!(film.duration > 0)) return fail(errors::make("素材未解析，请先解析素材"));
  return askChecked<Highlights>(
      highlightPrompt(film), readHighlightAnswer, [&](const Highlights& list) { return highlightProblems(list, film); },
      context);
}

}  // namespace mireval::cloud::writing
