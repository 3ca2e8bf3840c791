/*
 * Tests speech synthesis against a scripted local endpoint. SynthesizeSpeech requests a sound for
 * each narrated segment, a few at a time, writes it to a file whose path goes into the segment's
 * SpeechDir, and reports the finished segments to the cloud. A failed request is tried once more;
 * when some segments fail both times, the others are still reported before the call fails.
 * SpeechServer scripts the failures and records the requests, and the fixture's run puts a fresh
 * server and client around each call.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "media/probe.hpp"
#include "narration/voice_synthesis.hpp"
#include "support/media_fixtures.hpp"
#include "support/log_capture.hpp"
#include "support/raw_http_server.hpp"
#include "support/temp_dir.hpp"

namespace mireval::narration {
namespace {

// The request must contain the blank line that ends its headers, since the body is taken from
// right after it.
json::Json bodyOf(const std::string& request) {
  return json::Json::parse(request.substr(request.find("\r\n\r\n") + 4));
}

// A speech endpoint that answers "AUDIO-<segment id>" (or the given sound) and fails the segments it is
// told to, a given number of times each; it records the largest number of requests it saw at once.
class SpeechServer {
 public:
  // Maps a segment id to the number of requests to refuse: {101, 1} refuses the first and lets the
  // retry through. An empty sound selects the text answer.
  explicit SpeechServer(std::map<int64_t, int> failures = {}, std::string sound = {})
      : failures_{std::move(failures)}, sound_{std::move(sound)} {}

  std::string answer(const std::string& request) {
    int now = ++inFlight_;
    // Raises the maximum without a lock. A failed exchange loads the current maximum into seen,
    // and the loop ends as soon as that is no smaller than now: a thread with 2 gives up once
    // another has stored 3.
    for (int seen = maxInFlight_; now > seen && !maxInFlight_.compare_exchange_weak(seen, now);) {
    }
    // Holds the request long enough for others to overlap with it; otherwise a client without a
    // limit might pass unnoticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // Counted out before the answer is sent. Later, the client could already have begun its next
    // request while this one still counted, and the maximum would come out too high.
    --inFlight_;
    if (request.find("/aigc/narrate/updatevoicepath") != std::string::npos) {
      std::lock_guard lock{m_};
      reported_ = bodyOf(request);
      return mireval::test::RawHttpServer::answer(200, R"({"status":2,"msg":"ok"})");
    }
    auto body = bodyOf(request);
    int64_t segment = body["segmentid"];
    {
      std::lock_guard lock{m_};
      // Recorded before the failure check, so bodies() holds refused attempts too.
      bodies_.push_back(body);
      // A segment that was not named gets a zero entry here and so succeeds.
      if (failures_[segment] > 0) {
        --failures_[segment];
        return mireval::test::RawHttpServer::answer(500, "busy");
      }
    }
    return mireval::test::RawHttpServer::answer(200, sound_.empty() ? "AUDIO-" + std::to_string(segment) : sound_);
  }

  int maxInFlight() const { return maxInFlight_; }
  std::vector<json::Json> bodies() {
    std::lock_guard lock{m_};
    return bodies_;
  }
  json::Json reported() {
    std::lock_guard lock{m_};
    return reported_;
  }

 private:
  std::mutex m_;
  std::map<int64_t, int> failures_;
  std::string sound_;
  std::vector<json::Json> bodies_;
  json::Json reported_;
  std::atomic<int> inFlight_{0};
  std::atomic<int> maxInFlight_{0};
};

// The ids start at 101 and the narrated segments come first. bundleWith(5, 2) gives 101 to 105
// with text, then 106 and 107 with source sound and no text.
cloud_client::ClipNarrate bundleWith(int narrated, int sourceSound) {
  cloud_client::ClipNarrate b;
  b.Task.ID = 7;
  b.Task.VoiceType = 1;
  b.Task.VoiceDeploy = R"({"volume":100})";
  for (int i = 1; i <= narrated + sourceSound; ++i) {
    cloud_client::NarrateSegment s;
    s.ID = 100 + i;
    s.OST = i > narrated ? 1 : 0;
    s.Narration = i > narrated ? "" : "第" + std::to_string(i) + "句";
    b.Segment.push_back(s);
  }
  return b;
}

class VoiceSynthesisTest : public ::testing::Test {
 protected:
  mireval::test::WorkDir wd;
  Executor executor;
  events::EventBus bus{executor};
  std::shared_ptr<const cloud_client::UserInfo> user = std::make_shared<cloud_client::UserInfo>();

  // The bundle is passed by reference because the synthesis writes its results into the segments.
  // The default argument is evaluated anew for each call, so no two calls share a context.
  Status run(SpeechServer& speech, cloud_client::ClipNarrate& bundle, ContextPtr ctx = Context::create()) {
    mireval::test::RawHttpServer server{[&](const std::string& r) { return speech.answer(r); }};
    cloud_client::API api{server.url(""), "token"};
    cloud_client::HttpApi http{api, bus};
    VoiceSynthesis voice{http};
    return voice.SynthesizeSpeech(ctx, user, bundle);
  }
};

}  // namespace

TEST_F(VoiceSynthesisTest, EveryNarrationSegmentGetsItsFileWithAtMostThreeRequestsAtOnce) {
  SpeechServer speech;
  auto bundle = bundleWith(5, 2);
  ASSERT_TRUE(run(speech, bundle));
  // Only an upper bound, as the number of requests that really overlap depends on scheduling.
  EXPECT_LE(speech.maxInFlight(), VoiceSynthesis::kSlots);
  EXPECT_EQ(speech.bodies().size(), 5u) << "source-sound segments get no request";
  for (const auto& s : bundle.Segment) {
    if (s.OST == 1) {
      EXPECT_EQ(s.SpeechDir, "");
      continue;
    }
    auto name = std::filesystem::path(s.SpeechDir).filename().string();
    // The segment id in the name keeps the files of one bundle apart, for example a name ending in
    // "_101.mp3".
    EXPECT_TRUE(name.ends_with("_" + std::to_string(s.ID) + ".mp3")) << name;
    EXPECT_EQ(std::filesystem::path(s.SpeechDir).parent_path(), wd.path() / "temp/speech");
    EXPECT_EQ(mireval::test::readFile(s.SpeechDir), "AUDIO-" + std::to_string(s.ID));
    EXPECT_FALSE(s.MeasuredSpeechSeconds) << "not a sound: the assembly probes it again and names the failure";
  }
  auto body = speech.bodies().front();
  EXPECT_TRUE(body["id"].is_null()) << "no voice in the bundle";
  EXPECT_FALSE(body.contains("clone_name"));
  EXPECT_TRUE(body["emo_text"].is_null());
  // Segments with source sound are left out of the report as well.
  EXPECT_EQ(speech.reported()["segment"].size(), 5u);
}

TEST_F(VoiceSynthesisTest, SpeechIsMeasuredAsItIsWritten) {
  mireval::test::makeTone(wd / "tone.mp3", 1.5);
  SpeechServer speech{{}, mireval::test::readFile(wd / "tone.mp3")};
  auto bundle = bundleWith(2, 1);
  ASSERT_TRUE(run(speech, bundle));
  // The expected length is probed from the same bytes the server sends, because an encoded file
  // need not last exactly 1.5 seconds.
  auto probed = media::GetVideoDuration((wd / "tone.mp3").string());
  ASSERT_TRUE(probed);
  for (const auto& s : bundle.Segment) {
    if (s.OST == 1)
      EXPECT_FALSE(s.MeasuredSpeechSeconds);
    else
      EXPECT_EQ(s.MeasuredSpeechSeconds, *probed);
  }
}

TEST_F(VoiceSynthesisTest, OneFailureIsRetriedAtOnce) {
  SpeechServer speech{{{101, 1}}};
  auto bundle = bundleWith(1, 0);
  bundle.Voice = cloud_client::Voice{.ID = 55};
  ASSERT_TRUE(run(speech, bundle));
  // The refused request and its retry, both within one call.
  EXPECT_EQ(speech.bodies().size(), 2u);
  EXPECT_EQ(speech.bodies()[0]["id"], 55);
  EXPECT_EQ(mireval::test::readFile(bundle.Segment[0].SpeechDir), "AUDIO-101");
}

TEST_F(VoiceSynthesisTest, TwoOfFiveFailingReportsTheOthersThenFails) {
  // Two refusals use up the first attempt and the retry, so 102 and 104 fail for good.
  SpeechServer speech{{{102, 2}, {104, 2}}};
  auto bundle = bundleWith(5, 0);
  auto r = run(speech, bundle);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "部分片段合成语音失败");
  // A set, because the order in which the segments finish is not fixed.
  std::set<int64_t> reported;
  // The named copy keeps the JSON alive during the loop; before C++23, looping over an element of
  // a temporary would use a destroyed object.
  auto report = speech.reported();
  for (const auto& s : report["segment"]) reported.insert(s["id"].get<int64_t>());
  EXPECT_EQ(reported, (std::set<int64_t>{101, 103, 105}));
}

// When nothing succeeds, the error names the segment and its cause instead of the general text for
// a partial failure.
TEST_F(VoiceSynthesisTest, EverySegmentFailingGivesTheFirstError) {
  SpeechServer speech{{{101, 2}}};
  auto bundle = bundleWith(1, 0);
  auto r = run(speech, bundle);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message().starts_with("片段 101 生成失败：生成语音失败:")) << r.error().message();
}

// Voice type 2 needs a clone name in its settings, and type 1 needs settings that can be parsed.
// Either fault must end the call while the server has still seen no request.
TEST_F(VoiceSynthesisTest, SettingsAreCheckedBeforeAnyRequest) {
  struct Case {
    int voiceType;
    std::string deploy;
    std::string error;
  } cases[] = {
      {2, R"({"clone_name":""})", "音色克隆名称为空，请重新选择"},
      {1, "", "解析语音配置失败: "},
  };
  for (const auto& c : cases) {
    SpeechServer speech;
    auto bundle = bundleWith(2, 0);
    bundle.Task.VoiceType = c.voiceType;
    bundle.Task.VoiceDeploy = c.deploy;
    auto r = run(speech, bundle);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message().starts_with(c.error)) << r.error().message();
    EXPECT_TRUE(speech.bodies().empty());
  }
  // The counterpart: with a name given, type 2 goes through and the name is sent along in the
  // request.
  SpeechServer speech;
  auto bundle = bundleWith(1, 0);
  bundle.Task.VoiceType = 2;
  bundle.Task.VoiceDeploy = R"({"clone_name":"我的声音"})";
  ASSERT_TRUE(run(speech, bundle));
  EXPECT_EQ(speech.bodies()[0]["clone_name"], "我的声音");
}

TEST_F(VoiceSynthesisTest, NoAccountOrCancelledContextStopsTheSynthesis) {
  SpeechServer speech;
  auto bundle = bundleWith(2, 0);
  // Set up here and not through run, because both calls share one server and the first passes no
  // account.
  mireval::test::RawHttpServer server{[&](const std::string& r) { return speech.answer(r); }};
  cloud_client::API api{server.url(""), "token"};
  cloud_client::HttpApi http{api, bus};
  VoiceSynthesis voice{http};
  auto noUser = voice.SynthesizeSpeech(Context::create(), nullptr, bundle);
  EXPECT_EQ(noUser.error().message(), "用户信息不存在，请先登录");
  auto ctx = Context::create();
  ctx->cancel();
  // The account is given this time, so only the cancelled context can stop the call.
  auto cancelled = voice.SynthesizeSpeech(ctx, user, bundle);
  EXPECT_EQ(cancelled.error().message(), "任务已取消: context canceled");
  EXPECT_TRUE(speech.bodies().empty());
}

}  // namespace mireval::narration
