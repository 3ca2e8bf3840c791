// The writer over an OpenAI-compatible endpoint against a real fake server on loopback: what it asks,
// what it accepts, the repair round, busy answers, failures and the fallback between channels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/log.hpp"
#include "film_tables.hpp"
#include "support/fake_openai_server.hpp"
#include "writing/openai_writer.hpp"
#include "writing/writer_chain.hpp"

namespace mireval::cloud::test {
namespace {

using namespace std::chrono_literals;
using writing::WritingOptions;

constexpr const char* kChatPath = "/v1/chat/completions";
// A channel names the environment variable that holds its key, not the key itself; SetUp fills the
// variable.
constexpr const char* kKeyVariable = "MIREVAL_TEST_WRITER_KEY";
// Distinctive enough that finding it in a log line or an error text can only mean the key got
// there.
constexpr const char* kKey = "sk-writer-secret-7f3a";

// Inside storyFilm(): narration windows open on its shot changes; the source-sound window holds the
// line "我收到了父亲留下的一封信" (18.4–20.9 s).
const json::Json kValidStoryboard = {
    {"segments",
     {{{"start", 7.5}, {"end", 13.5}, {"narration", "林夏回到海边小镇，有人问她为何现在才回来。"}, {"ost", 0}},
      {{"start", 18.2}, {"end", 21.2}, {"narration", ""}, {"ost", 1}},
      {{"start", 22.5}, {"end", 28.5}, {"narration", "父亲的信里说，灯塔下面埋着一个秘密。"}, {"ost", 0}}}}};

// Starts from the valid storyboard and swaps one segment, so an answer built this way differs from
// a good one only there. The index must be 0 to 2.
json::Json withSegment(size_t index, const json::Json& segment) {
  json::Json answer = kValidStoryboard;
  answer["segments"][index] = segment;
  return answer;
}

class OpenAiWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv(kKeyVariable, kKey, 1);
    // The sink holds a pointer to this fixture, so TearDown has to take it away before the fixture
    // is destroyed. It locks because lines may be logged from several threads.
    log::setSink([this](std::string_view line) {
      std::lock_guard lock(logMutex_);
      logged_ += std::string(line) + "\n";
    });
  }

  void TearDown() override {
    // The sink is removed before logged_ is read here without the lock. The search then runs for
    // each test of the fixture, whatever the test was about.
    log::setSink({});
    EXPECT_EQ(logged_.find(kKey), std::string::npos) << "the key reached a log line";
  }

  static std::unique_ptr<FakeOpenAiServer> startFake() {
    auto fake = FakeOpenAiServer::start();
    EXPECT_TRUE(fake) << fake.error().message();
    return fake ? std::move(*fake) : nullptr;
  }

  static WriterChannel channel(int64_t id, const std::string& name, const FakeOpenAiServer& fake, int timeout = 5) {
    return {.id = id,
            .name = name,
            .disabled = false,
            .kind = WriterKind::OpenAi,
            .http = {.url = fake.url(), .model = "story-model", .keyEnv = kKeyVariable, .timeoutSeconds = timeout}};
  }

  // Writes storyFilm() with plan 1 and a 20 s target through `writer`; a failure's text must not hold the key.
  static Result<writing::Storyboard> write(writing::Writer& writer, int64_t plan = 1, ContextPtr context = nullptr) {
    // The target is 20 s, while the windows of kValidStoryboard add up to 6 + 3 + 6 = 15 s: the
    // tests that accept it rely on the writer not insisting on the full target.
    WritingOptions options{
        .introduce = "海边小镇的秘密", .describe = "悬疑风格", .plan = plan, .target = 20, .speechRate = 1.0};
    auto board = writer.storyboard(storyFilm(), options, context ? context : Context::create());
    if (!board) {
      EXPECT_EQ(board.error().message().find(kKey), std::string::npos);
    }
    return board;
  }

  std::mutex logMutex_;
  std::string logged_;
};

// The text of every message of a recorded chat request, joined.
std::string conversationOf(const RecordedRequest& request) {
  std::string text;
  json::Json body = request.json();
  for (const auto& message : body["messages"]) text += message["content"].get<std::string>() + "\n";
  return text;
}

TEST_F(OpenAiWriterTest, AValidAnswerBecomesTheStoryboardAndThePromptCarriesTheFilm) {
  auto fake = startFake();
  fake->enqueue(kChatPath, chatAnswer(kValidStoryboard.dump()));
  writing::OpenAiWriter writer(channel(1, "主通道", *fake));
  auto board = write(writer);
  ASSERT_TRUE(board) << board.error().message();
  ASSERT_EQ(board->segments.size(), 3u);
  EXPECT_DOUBLE_EQ(board->segments[0].start, 7.5);
  EXPECT_EQ(board->segments[0].narration, "林夏回到海边小镇，有人问她为何现在才回来。");
  EXPECT_EQ(board->segments[1].ost, 1);
  EXPECT_TRUE(board->message.empty());

  auto requests = fake->requests(kChatPath);
  // One request only: a valid answer must not set off a repair round.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("authorization"), std::string("Bearer ") + kKey);
  json::Json body = requests[0].json();
  EXPECT_EQ(body["model"], "story-model");
  EXPECT_EQ(body["response_format"]["type"], "json_object");
  std::string prompt = conversationOf(requests[0]);
  // The third line of storyFilm starts at 1 + 2 x 5.8 = 12.6 s and lasts 2.5 s, hence 12.60-15.10:
  // times are expected with two decimals. The rest covers shot changes, description, introduction,
  // film length and target.
  for (const char* expected : {"[12.60-15.10] 你怎么现在才回来？", "原来当年的大火不是意外！", "7.50, 15.00",
                               "悬疑风格", "海边小镇的秘密", "90.00", "约20秒"}) {
    EXPECT_NE(prompt.find(expected), std::string::npos) << expected;
  }
}

TEST_F(OpenAiWriterTest, AFaultyAnswerGetsOneRepairRoundNamingItsFaults) {
  struct Case {
    const char* name;
    std::string answer;
    const char* named;  // in the repair request
    int64_t plan{1};
  };
  // Each answer is faulty in the way its named text tells. The overlapping segment starts at 15 s,
  // on a shot change, and runs into the source sound at 18.2 s; 16 to 18 s falls in the gap
  // between a line that ends at 15.1 s and one that starts at 18.4 s; 28 characters are too many
  // for 1.5 s. The valid storyboard is itself faulty under plan 2, which allows no source sound.
  const Case cases[] = {
      {"outside the film", withSegment(2, {{"start", 85.0}, {"end", 95.0}, {"narration", "结局。"}}).dump(),
       "不在影片"},
      {"overlapping", withSegment(2, {{"start", 15}, {"end", 19}, {"narration", "重叠。"}}).dump(), "重叠"},
      {"too long to speak",
       withSegment(
           0,
           {{"start", 7.5}, {"end", 9.0}, {"narration", "林夏终于回到了海边的小镇，所有人都在等她解释这些年去了哪里"}})
           .dump(),
       "最多能读完"},
      {"off the shots", withSegment(0, {{"start", 3.0}, {"end", 9.0}, {"narration", "开场。"}}).dump(), "镜头切换"},
      {"source sound without dialogue", withSegment(1, {{"start", 16.0}, {"end", 18.0}, {"ost", 1}}).dump(),
       "没有台词"},
      {"source sound in a narration-only plan", kValidStoryboard.dump(), "仅解说", 2},
      {"malformed JSON", "segments: 7.5 to 13.5", "不是合法的JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fake = startFake();
    json::Json repaired = kValidStoryboard;
    // Plan 2 would refuse the usual answer again, so its source-sound segment is taken out.
    if (c.plan == 2) repaired["segments"].erase(1);
    fake->enqueue(kChatPath, chatAnswer(c.answer));
    fake->enqueue(kChatPath, chatAnswer(repaired.dump()));
    writing::OpenAiWriter writer(channel(1, "主通道", *fake));
    auto board = write(writer, c.plan);
    ASSERT_TRUE(board) << board.error().message();
    EXPECT_EQ(board->segments.size(), repaired["segments"].size());

    auto requests = fake->requests(kChatPath);
    ASSERT_EQ(requests.size(), 2u);
    json::Json messages = requests[1].json()["messages"];
    // The repair request continues the conversation: at least two opening messages, then the
    // faulty answer word for word as the assistant's, then the message that names the faults.
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(messages[messages.size() - 2]["role"], "assistant");
    EXPECT_EQ(messages[messages.size() - 2]["content"], c.answer);
    EXPECT_NE(messages.back()["content"].get<std::string>().find(c.named), std::string::npos)
        << messages.back()["content"];
  }
}

TEST_F(OpenAiWriterTest, ASecondFaultyAnswerFailsTheChannelWithItsFaults) {
  auto fake = startFake();
  // The same faulty answer is given to each request, so the count of two below shows that the
  // writer stops after one repair round.
  fake->setDefault(kChatPath,
                   chatAnswer(withSegment(2, {{"start", 85.0}, {"end", 95.0}, {"narration", "结局。"}}).dump()));
  writing::OpenAiWriter writer(channel(1, "主通道", *fake));
  auto board = write(writer);
  ASSERT_FALSE(board);
  // rfind with position 0 tests for a prefix. Segments are numbered from 1 in the message, so
  // index 2 becomes 第3段.
  EXPECT_EQ(board.error().message().rfind("通道「主通道」返回的内容不合格：第3段的时间", 0), 0u)
      << board.error().message();
  EXPECT_EQ(fake->requests(kChatPath).size(), 2u);
}

TEST_F(OpenAiWriterTest, ProviderFailuresFallBackToTheNextChannel) {
  struct Case {
    const char* name;
    CannedAnswer failure;
  };
  const Case cases[] = {
      {"refused key", CannedAnswer::error(401, "Incorrect API key provided")},
      {"server error", CannedAnswer::error(500, "The server had an error")},
      {"busy for too long",
       [] {
         // An hour is more than the writer will wait, so the channel counts as failed at once; the
         // 1 s of ABusyAnswerIsWaitedOutAsItsRetryAfterAsks is waited out.
         CannedAnswer busy = CannedAnswer::error(429, "Rate limit reached");
         busy.headers = {{"Retry-After", "3600"}};
         return busy;
       }()},
      {"hang past the time limit", CannedAnswer::hangs()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = startFake();
    auto second = startFake();
    first->setDefault(kChatPath, c.failure);
    second->enqueue(kChatPath, chatAnswer(kValidStoryboard.dump()));
    std::vector<writing::NamedWriter> writers;
    writers.push_back({"通道1", std::make_unique<writing::OpenAiWriter>(channel(1, "通道1", *first, 1))});
    writers.push_back({"通道2", std::make_unique<writing::OpenAiWriter>(channel(2, "通道2", *second, 1))});
    writing::WriterChain chain(std::move(writers));
    auto board = write(chain);
    ASSERT_TRUE(board) << board.error().message();
    EXPECT_EQ(board->segments.size(), 3u);
    // One request each: none of these failures is tried again on the same channel, unlike a faulty
    // answer, which gets its repair round there.
    EXPECT_EQ(first->requests(kChatPath).size(), 1u);
    EXPECT_EQ(second->requests(kChatPath).size(), 1u);
  }
}

TEST_F(OpenAiWriterTest, EveryChannelFailingGivesOneClearMessage) {
  auto first = startFake();
  auto second = startFake();
  first->setDefault(kChatPath, CannedAnswer::error(401, "Incorrect API key provided"));
  second->setDefault(kChatPath, CannedAnswer::error(500, "The server had an error"));
  CloudConfig config;
  config.models = {
      {.id = 7, .name = "自备模型", .channels = {channel(1, "通道1", *first, 1), channel(2, "通道2", *second, 1)}}};
  auto board = write(*writing::writerFor(config, 7, "[1,2]"));
  ASSERT_FALSE(board);
  const std::string& message = board.error().message();
  EXPECT_EQ(message.rfind("所有通道均失败：通道「通道1」请求失败：", 0), 0u) << message;
  for (const char* expected : {"401", "Incorrect API key provided", "通道「通道2」", "500"}) {
    EXPECT_NE(message.find(expected), std::string::npos) << expected << " in " << message;
  }
}

TEST_F(OpenAiWriterTest, ABusyAnswerIsWaitedOutAsItsRetryAfterAsks) {
  auto fake = startFake();
  CannedAnswer busy = CannedAnswer::error(429, "Rate limit reached");
  busy.headers = {{"Retry-After", "1"}};
  fake->enqueue(kChatPath, busy);
  fake->enqueue(kChatPath, chatAnswer(kValidStoryboard.dump()));
  writing::OpenAiWriter writer(channel(1, "主通道", *fake));
  auto began = std::chrono::steady_clock::now();
  auto board = write(writer);
  ASSERT_TRUE(board) << board.error().message();
  EXPECT_GE(std::chrono::steady_clock::now() - began, 1s);
  EXPECT_EQ(fake->requests(kChatPath).size(), 2u);

  // The wait ends as soon as the cloud stops.
  CannedAnswer longer = busy;
  longer.headers = {{"Retry-After", "20"}};
  fake->setDefault(kChatPath, longer);
  auto stopping = Context::create();
  // Cancels from another thread while write is blocked in its wait. The thread is declared after
  // stopping, so it is joined before the context it refers to goes away.
  std::jthread stopper([&] {
    std::this_thread::sleep_for(200ms);
    stopping->cancel();
  });
  began = std::chrono::steady_clock::now();
  auto stopped = write(writer, 1, stopping);
  ASSERT_FALSE(stopped);
  // The error has to be the cancellation and not a failed channel; 5 s is far under the 20 s asked
  // for, yet leaves room for a slow machine.
  EXPECT_TRUE(errors::isCanceled(stopped.error()));
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
}

TEST_F(OpenAiWriterTest, ChannelsAreTriedInTheOrderTheTaskNames) {
  auto first = startFake();
  auto second = startFake();
  first->setDefault(kChatPath, chatAnswer(kValidStoryboard.dump()));
  second->setDefault(kChatPath, chatAnswer(kValidStoryboard.dump()));
  CloudConfig config;
  // Points at the first server, so using this channel by mistake would raise that server's count.
  WriterChannel disabled = channel(3, "通道3", *first);
  disabled.disabled = true;
  config.models = {
      {.id = 7, .name = "自备模型", .channels = {channel(1, "通道1", *first), channel(2, "通道2", *second), disabled}}};

  // The task's order wins over the configuration's: channel 2 answers, and channel 1 is not asked
  // at all.
  ASSERT_TRUE(write(*writing::writerFor(config, 7, "[2,1]")));
  EXPECT_EQ(first->requests().size(), 0u);
  EXPECT_EQ(second->requests().size(), 1u);
  ASSERT_TRUE(write(*writing::writerFor(config, 7, "")));  // none named: the model's channels in order
  EXPECT_EQ(first->requests().size(), 1u);
  ASSERT_TRUE(write(*writing::writerFor(config, 7, "[3]")));  // disabled: written offline
  ASSERT_TRUE(write(*writing::writerFor(config, 99, "")));    // unknown model: written offline
  // Still one request each from the first two calls: the last two succeeded without asking a
  // server.
  EXPECT_EQ(first->requests().size() + second->requests().size(), 2u);
}

TEST_F(OpenAiWriterTest, HighlightsAreAskedForAndChecked) {
  auto fake = startFake();
  // Ends at 120 s in a 90 s film, which makes the first answer faulty and brings on the repair
  // round.
  json::Json outside = {{"highlight", {{{"start", 50}, {"end", 120}, {"picture", "大火真相揭开"}}}}};
  // The result holds the lists by position: highlight is 0 and romance 2. The romance entry gives
  // its text as description instead of picture, and it must come back in picture all the same.
  json::Json valid = {
      {"highlight", {{{"start", 41.6}, {"end", 45}, {"picture", "有人喊出：原来当年的大火不是意外！"}}}},
      {"pain", json::Json::array()},
      {"romance", {{{"start", 53.2}, {"end", 56}, {"description", "阿明一直在等她"}}}},
      {"twist", json::Json::array()}};
  fake->enqueue(kChatPath, chatAnswer(outside.dump()));
  fake->enqueue(kChatPath, chatAnswer(valid.dump()));
  writing::OpenAiWriter writer(channel(1, "主通道", *fake));
  auto list = writer.highlights(storyFilm(), Context::create());
  ASSERT_TRUE(list) << list.error().message();
  ASSERT_EQ(list->at(0).size(), 1u);
  EXPECT_EQ(list->at(0)[0].picture, "有人喊出：原来当年的大火不是意外！");
  ASSERT_EQ(list->at(2).size(), 1u);
  EXPECT_EQ(list->at(2)[0].picture, "阿明一直在等她");
  auto requests = fake->requests(kChatPath);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(conversationOf(requests[0]).find("你怎么现在才回来？"), std::string::npos);
  EXPECT_NE(conversationOf(requests[1]).find("不在影片"), std::string::npos);
}

}  // namespace
}  // namespace mireval::cloud::test
