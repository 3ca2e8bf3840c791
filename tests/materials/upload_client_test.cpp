/*
 * Tests the upload client against the test cloud and, for the time limit, against a bare HTTP
 * server. For each file the client asks a token source for a server and a token and then sends the
 * file; a failed attempt is repeated after 1 s and then 2 s, three attempts in all. The fixture's
 * token source records the requests and can refuse some of them, while failUploads makes the cloud
 * reject uploads. Several tests measure elapsed time, because the waits and their interruption are
 * part of the behaviour.
 */
#include <chrono>
#include <mutex>
#include <thread>

#include "cloud_fixture.hpp"
#include "materials/upload_client.hpp"
#include "support/log_capture.hpp"
#include "support/raw_http_server.hpp"

namespace mireval::materials::test {
namespace {

using Clock = std::chrono::steady_clock;

class UploadClientTest : public CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    // Goes through tokenSource rather than straight to the cloud, so tests can count requests and
    // inject refusals.
    client =
        std::make_unique<UploadClient>([this](const cloud_client::UploadTokenRequest& r) { return tokenSource(r); });
  }

  // The cloud's token, after `tokenFailures` refusals.
  Result<cloud_client::TokenData> tokenSource(const cloud_client::UploadTokenRequest& r) {
    {
      // Guards the two fields in case requests come from several threads. The scope ends before
      // the request to the cloud, so the lock is not held during network traffic.
      std::lock_guard lock{mutex};
      requests.push_back(r);
      if (tokenFailures > 0) {
        --tokenFailures;
        return fail(errors::make("令牌服务不可用"));
      }
    }
    return api->RequestUploadToken(r);
  }

  std::string file(const std::string& name, const std::string& bytes) {
    writeFile(work.path() / name, bytes);
    return (work.path() / name).string();
  }

  std::unique_ptr<UploadClient> client;
  std::mutex mutex;
  std::vector<cloud_client::UploadTokenRequest> requests;
  int tokenFailures{0};
  ContextPtr context = Context::create();
};

TEST_F(UploadClientTest, UploadsEveryFileAndAnswersInInputOrder) {
  std::vector<std::string> files;
  // Sizes 1000 to 1004 tie each file's size to the digit in its name.
  for (int i = 0; i < 5; ++i) files.push_back(file(fmt::format("piece{}.mp4", i), std::string(1000 + i, 'x')));
  auto uploaded = client->uploadFile(context, files, 2);
  ASSERT_TRUE(uploaded) << uploaded.error().message();
  ASSERT_EQ(uploaded->size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE((*uploaded)[i].url.ends_with(fmt::format("_piece{}.mp4", i))) << (*uploaded)[i].url;
    EXPECT_EQ((*uploaded)[i].id, 1);  // the server id the token named
  }
  ASSERT_EQ(requests.size(), 5u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.upload_type, 2);
    // Character 5 of "piece3.mp4" is '3', so the size must be 1003. Checking by name makes the
    // order of the requests irrelevant; only the answers must follow the input order.
    EXPECT_EQ(r.file_size, 1000 + (r.file_name[5] - '0'));
  }
}

TEST_F(UploadClientTest, FilesAreCheckedBeforeAnyUpload) {
  auto good = file("good.mp3", "sound");
  auto empty = file("empty.mp3", "");
  auto missing = (work.path() / "gone.mp3").string();
  // The good file comes first, so the empty request list at the end shows that the whole list is
  // checked before anything is sent.
  auto refused = client->uploadFile(context, {good, missing}, 1);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("文件[1]不存在或无法访问: ")) << refused.error().message();
  refused = client->uploadFile(context, {good, empty}, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "文件[1]为空: " + empty);
  EXPECT_TRUE(requests.empty());
}

TEST_F(UploadClientTest, AFailingServerIsRetriedAfterOneAndTwoSeconds) {
  LogCapture logs;
  failUploads(2, 503);
  auto started = Clock::now();
  auto uploaded = client->uploadFile(context, {file("a.mp4", "abc")}, 2);
  auto waited = Clock::now() - started;
  ASSERT_TRUE(uploaded) << uploaded.error().message();
  // The waits add up to 1 s + 2 s = 3 s; 50 ms are allowed for timer inaccuracy.
  EXPECT_GE(waited, std::chrono::milliseconds(2950));
  EXPECT_TRUE(logs.contains("文件[0]上传失败(重试 1/3): 发送请求失败: API请求失败，状态码: 503"));
  EXPECT_TRUE(logs.contains("文件[0]上传失败(重试 2/3)"));
  // The third attempt succeeds, so it logs no failure.
  EXPECT_FALSE(logs.contains("重试 3/3"));
}

TEST_F(UploadClientTest, AnAnswerOtherThanSuccessFailsWithItsMessage) {
  // The HTTP status is fine here and the body reports the failure. Three are needed, as this kind
  // of failure is retried as well.
  failUploads(3, 200);
  auto uploaded = client->uploadFile(context, {file("a.mp4", "abc")}, 2);
  ASSERT_FALSE(uploaded);
  EXPECT_EQ(uploaded.error().message(), "文件[0]上传失败: 模拟上传失败");
}

TEST_F(UploadClientTest, TokenRequestsAreRetriedToo) {
  tokenFailures = 2;
  auto started = Clock::now();
  ASSERT_TRUE(client->uploadFile(context, {file("a.mp4", "abc")}, 2));
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(2950));
  // Two refusals and the one that was granted.
  EXPECT_EQ(requests.size(), 3u);

  // Now all three attempts are refused, and the token source's own message comes back without the
  // "文件[0]" prefix.
  tokenFailures = 3;
  auto refused = client->uploadFile(context, {file("b.mp4", "abc")}, 2);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "令牌服务不可用");
}

TEST_F(UploadClientTest, ATokenWithoutServerOrTokenCannotStartTheUpload) {
  UploadClient noServer{[](const cloud_client::UploadTokenRequest&) -> Result<cloud_client::TokenData> {
    // A token is present but the server address is empty, which is enough to refuse.
    return cloud_client::TokenData{.server_id = 1, .server_url = "", .token = "t"};
  }};
  auto refused = noServer.uploadFile(context, {file("a.mp4", "abc")}, 2);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "初始化上传功能失败");
}

TEST_F(UploadClientTest, CancellingStopsTheRetryWaitAtOnce) {
  failUploads(3, 503);
  std::jthread canceller{[this] {
    // Falls within the first retry wait of 1 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    context->cancel();
  }};
  auto started = Clock::now();
  auto uploaded = client->uploadFile(context, {file("a.mp4", "abc")}, 2);
  ASSERT_FALSE(uploaded);
  EXPECT_TRUE(errors::isCanceled(uploaded.error()));
  // Without the cancellation the two waits alone would take 3 s.
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2500));
}

TEST_F(UploadClientTest, AServerThatTakesTooLongToAnswerFailsTheAttempt) {
  // Answers successfully but after 3 s, far beyond the 500 ms that the client below allows.
  RawHttpServer silent{[](const std::string&) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    return RawHttpServer::answer(200, R"({"status":"success","message":"","url":"late"})");
  }};
  UploadClient impatient{[](const cloud_client::UploadTokenRequest&) -> Result<cloud_client::TokenData> {
                           return cloud_client::TokenData{};
                         },
                         UploadLimits{.answer = std::chrono::milliseconds(500)}};
  auto started = Clock::now();
  // Called directly with address and token, so neither the token source nor the retries take part
  // and a single request is expected.
  auto sent = impatient.uploadFileToServer(context, silent.url(""), "t", file("a.mp4", "abc"));
  ASSERT_FALSE(sent);
  // Below the server's 3 s, which proves that the client gave up by itself.
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2500));
  EXPECT_NE(sent.error().message().find("上传服务器500毫秒内没有应答"), std::string::npos) << sent.error().message();
  auto requests = silent.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& request = requests[0];
  EXPECT_TRUE(request.starts_with("POST /api/file/upload HTTP/1.1\r\n"));
  for (const char* expected :
       {"\r\nToken: t\r\n", "\r\nAccept: application/json\r\n", "\r\nUser-Agent: Mireval-Uploader/2.2.2\r\n",
        "Content-Type: multipart/form-data; boundary=", "name=\"file\"; filename=\"a.mp4\"", "\r\n\r\nabc\r\n"}) {
    // The request is complete although its answer came too late. The last expected piece is the
    // file's content, between the blank line that ends the part's headers and the line break
    // before the boundary.
    EXPECT_NE(request.find(expected), std::string::npos) << expected;
  }
}

}  // namespace
}  // namespace mireval::materials::test
