/*
 * Takes materials through their life in the cloud: upload, registration, analysis, listing,
 * grouping and deletion. For an analysis, uploadToken() gets a grant, upload() sends bytes and
 * yields a URL, addMaterial() creates the record, and submit() ties the URL to it. Progress then
 * arrives as changeMaterial pushes, with parsestatus 1 while it runs, 2 when parsed and 3 when
 * failed. The helpers act as Alice through token_, and Bob's login serves to check that accounts
 * stay apart.
 */
#include <cstdio>

#include "analysis/cue_builder.hpp"
#include "analysis/generated_film.hpp"
#include "cloud_fixture.hpp"

namespace mireval::cloud::test {
namespace {

class MaterialsTest : public CloudFixture {
 protected:
  // The base set-up has to run first, because login() needs a cloud that is already serving.
  void SetUp() override {
    CloudFixture::SetUp();
    token_ = login(kAlice);
  }

  // The tests use type 1 for sound and 2 for video. The declared size of 5 fits the default bytes
  // "video", but larger films go up under the same declaration, so it does not act as a limit.
  json::Json uploadToken(int type = 2) {
    return api("/aigc/file/gettoken", {{"upload_type", type}, {"file_name", "a.mp4"}, {"file_size", 5}}, token_);
  }

  // The file name deliberately holds a parent-folder step and a space, so each upload made here
  // also exercises how the cloud handles client names.
  HttpResult upload(const json::Json& token, const std::string& bytes = "video") {
    return httpUpload(token["data"]["server_url"].get<std::string>() + "/api/file/upload", token["data"]["token"],
                      "../a b.mp4", bytes);
  }

  // The path is only registered, so no such file has to exist on disk. An account cannot hold the
  // same path twice, so the default path works once per test unless the earlier material is
  // deleted.
  int64_t addMaterial(const std::string& remarks = "", const std::string& path = "/videos/film.mp4") {
    return api("/aigc/material/add", {{"path", path}, {"remarks", remarks}, {"type", 1}}, token_)["data"]["id"];
  }

  // The duration is fixed at 95, unlike the length of the films used, so a test can tell the
  // submitted value from a measured one. The audio argument is either a list of pieces or null.
  json::Json submit(int64_t id, const std::string& videoUrl, const json::Json& audio) {
    return api("/aigc/material/parse",
               {{"id", id},
                {"duration", 95},
                {"files", {{"video_files", {{{"id", 1}, {"url", videoUrl}}}}, {"audio_file", audio}}}},
               token_);
  }

  std::string token_;
};

TEST_F(MaterialsTest, UploadTokenNamesThisServerAndTheUploadIsKept) {
  json::Json token = uploadToken();
  ASSERT_EQ(token["status"], 2) << token.dump();
  EXPECT_EQ(token["data"]["server_url"], cloud_->url());
  EXPECT_EQ(token["data"]["server_id"], 1);
  // The explicit length is needed because the text starts with a NUL, where a C string would end.
  // It counts 1 for the NUL, 6 for the word, 2 for the line break and 2 for the dashes, making 11.
  HttpResult result = upload(token, std::string("\0binary\r\n--", 11));
  ASSERT_EQ(result.status, 200) << result.body;
  EXPECT_EQ(result.json()["status"], "success");
  std::string url = result.json()["url"];
  EXPECT_TRUE(url.starts_with(cloud_->url() + "/files/"));
  EXPECT_EQ(url.find(".."), std::string::npos);  // the client's name cannot climb out of the folder
  // This test uploads one file, so the first directory entry is the one to compare.
  auto stored = std::filesystem::directory_iterator(dir_.path() / "data" / "uploads");
  EXPECT_EQ(mireval::test::readFile(stored->path()), std::string("\0binary\r\n--", 11));
}

TEST_F(MaterialsTest, UploadsWithoutAValidTokenOrFileAreRefused) {
  EXPECT_EQ(uploadToken(7)["status"], 1);
  json::Json token = uploadToken();
  EXPECT_EQ(httpUpload(cloud_->url() + "/api/file/upload", "forged", "a.mp4", "x").status, 401);
  EXPECT_EQ(httpUpload(cloud_->url() + "/api/file/upload", token_, "a.mp4", "x").status, 401);  // a user token
  EXPECT_EQ(upload(token, "").status, 400);
}

TEST_F(MaterialsTest, UploadServerFailsTheRequestedNumberOfTimes) {
  json::Json token = uploadToken();
  // Each upload uses up one ordered failure: with a count of 2, two attempts get 503 and the third
  // succeeds. The same upload token serves all attempts, even after a success.
  ASSERT_EQ(api("/dev/upload/failures", {{"count", 2}, {"status", 503}}, token_)["status"], 2);
  EXPECT_EQ(upload(token).status, 503);
  EXPECT_EQ(upload(token).status, 503);
  EXPECT_EQ(upload(token).json()["status"], "success");

  // With status 200 the failure shows in the body alone, so a client that looks only at the HTTP
  // status would take it for a success.
  api("/dev/upload/failures", {{"count", 1}, {"status", 200}}, token_);
  HttpResult refused = upload(token);
  EXPECT_EQ(refused.status, 200);
  EXPECT_EQ(refused.json()["status"], "error");
  EXPECT_EQ(refused.json()["message"], "模拟上传失败");
  EXPECT_EQ(upload(token).json()["status"], "success");
}

// "HH:MM:SS,mmm" in seconds.
double secondsOf(const std::string& time) {
  // "00:00:04,500" gives 4 + 500 / 1000.0 = 4.5; an integer divisor would drop the fraction. Text
  // in another form fails the test, and the fields that were not read count as 0.
  int h = 0, m = 0, sec = 0, ms = 0;
  EXPECT_EQ(std::sscanf(time.c_str(), "%d:%d:%d,%d", &h, &m, &sec, &ms), 4) << time;
  return h * 3600 + m * 60 + sec + ms / 1000.0;
}

TEST_F(MaterialsTest, ParseReadsTheFilmsOwnLinesAndAnnouncesIt) {
  // Connected before the analysis is submitted, so that its first announcement is not missed. Both
  // announcements share one event name, and their order tells them apart: running first, then the
  // result.
  auto client = connectPush(token_);
  int64_t id = addMaterial("电影");
  const std::vector<DrawnLine> drawn{
      {0.5, 3.5, "你终于回来了"}, {4.5, 8.0, "这件事你别管了"}, {9.0, 11.5, "明天我们就出发"}};
  std::string film = makeFilm(dir_.path().string(), {.name = "dialogue", .seconds = 12, .lines = drawn});
  std::string video = upload(uploadToken(2), mireval::test::readFile(film)).json()["url"];
  // The sound piece is just the default bytes "video", yet the analysis has to succeed: the lines
  // are expected from the picture.
  std::string audio = upload(uploadToken(1)).json()["url"];
  json::Json parse = submit(id, video, {{{"id", 1}, {"url", audio}}});
  ASSERT_EQ(parse["status"], 2) << parse.dump();
  auto parsing = client->waitFor("changeMaterial");
  ASSERT_TRUE(parsing);
  EXPECT_EQ((*parsing)["parsestatus"], 1);
  // Reading a film's picture takes real time, hence the longer wait.
  auto parsed = client->waitFor("changeMaterial", std::chrono::seconds(60));
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["id"], id);
  EXPECT_EQ((*parsed)["parsestatus"], 2);
  // The submitted 95 is kept, although the film runs 12 seconds.
  EXPECT_DOUBLE_EQ((*parsed)["duration"].get<double>(), 95);
  json::Json detail = api("/aigc/material/detail", {{"id", id}, {"simple", true}}, token_)["data"];
  EXPECT_EQ(detail["video"]["parsestatus"], 2);
  // The uploaded picture's own lines, in the subtitle-file time form.
  const json::Json& lines = detail["scripts"];
  // Stops the test on a wrong count, because the loop below indexes both lists together.
  ASSERT_EQ(lines.size(), drawn.size()) << lines.dump();
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    // Read, not copied: a character may come out wrong, the line may not.
    EXPECT_GE(analysis::textSimilarity(lines[i]["text"], drawn[i].text), 0.8) << lines[i].dump();
    // The line drawn from 4.5 may be found to start anywhere between 4.0 and 5.0.
    EXPECT_NEAR(secondsOf(lines[i]["start"]), drawn[i].start, 0.5);
    EXPECT_NEAR(secondsOf(lines[i]["end"]), drawn[i].end, 0.5);
  }
}

TEST_F(MaterialsTest, AMaterialDeletedWhileItIsAnalysedLeavesNothingBehind) {
  auto client = connectPush(token_);
  int64_t id = addMaterial();
  // Thirty seconds of film give the analysis enough to do that the deletion below arrives while it
  // is under way.
  std::string film =
      makeFilm(dir_.path().string(), {.name = "deleted", .seconds = 30, .lines = {{1, 20, "一句很长的台词"}}});
  ASSERT_EQ(submit(id, upload(uploadToken(2), mireval::test::readFile(film)).json()["url"], nullptr)["status"], 2);
  ASSERT_TRUE(client->waitFor("changeMaterial"));
  ASSERT_EQ(api("/aigc/material/delete", {{"id", id}}, token_)["status"], 2);
  // Its analysis stops: no parsed announcement, and a new material of the same film starts clean.
  auto late = client->waitFor("changeMaterial", std::chrono::seconds(3));
  EXPECT_FALSE(late) << late->dump();
  // Adding the same path again works because the deletion released it; the new record must not
  // inherit lines from the old one.
  int64_t again = addMaterial();
  EXPECT_EQ(api("/aigc/material/detail", {{"id", again}}, token_)["data"]["scripts"].size(), 0u);
  auto scratch = dir_.path() / "data" / "scratch";
  // The scratch folder may be absent altogether, but if it exists it has to be empty.
  EXPECT_TRUE(!std::filesystem::exists(scratch) || std::filesystem::is_empty(scratch));
}

TEST_F(MaterialsTest, APieceThatIsNoVideoFailsTheAnalysis) {
  auto client = connectPush(token_);
  int64_t id = addMaterial();
  // The upload and the submission both accept these bytes. The failure comes later, as the second
  // push.
  ASSERT_EQ(submit(id, upload(uploadToken(2), "not a video").json()["url"], nullptr)["status"], 2);
  ASSERT_TRUE(client->waitFor("changeMaterial"));
  auto failed = client->waitFor("changeMaterial");
  ASSERT_TRUE(failed);
  EXPECT_EQ((*failed)["parsestatus"], 3);
}

TEST_F(MaterialsTest, ParseRefusesMissingOrForeignFiles) {
  int64_t id = addMaterial();
  // A genuine upload on this same server, but made with Bob's grant, so Alice's request for it is
  // refused over ownership.
  std::string bobsUrl =
      httpUpload(cloud_->url() + "/api/file/upload",
                 api("/aigc/file/gettoken", {{"upload_type", 2}, {"file_name", "b"}, {"file_size", 1}},
                     login(kBob))["data"]["token"],
                 "b.mp4", "b")
          .json()["url"];
  const json::Json cases[] = {
      {{"id", id}, {"duration", 10}, {"files", {{"video_files", json::Json::array()}, {"audio_file", nullptr}}}},
      {{"id", id}, {"duration", 10}, {"files", {{"video_files", {{{"id", 1}, {"url", bobsUrl}}}}}}},
      {{"id", id}, {"duration", 0}, {"files", {{"video_files", {{{"id", 1}, {"url", bobsUrl}}}}}}},
      {{"id", id + 1}, {"duration", 10}, {"files", {{"video_files", {{{"id", 1}, {"url", bobsUrl}}}}}}},
  };
  for (const auto& body : cases) EXPECT_EQ(api("/aigc/material/parse", body, token_)["status"], 1) << body.dump();
}

TEST_F(MaterialsTest, ListFindsUpdatesAndDeletesOnlyOwnMaterials) {
  int64_t first = addMaterial("一号", "/videos/first.mp4");
  int64_t second = addMaterial("", "/videos/film.mp4");
  // Paths are unique within one account. Bob's addition below must not show up in Alice's total of
  // 2.
  EXPECT_EQ(api("/aigc/material/add", {{"path", "/videos/film.mp4"}}, token_)["msg"], "该视频已存在");
  api("/aigc/material/add", {{"path", "/v/other.mp4"}}, login(kBob));
  json::Json all = api("/aigc/material/list", {{"page", 1}, {"size", 10}, {"type", 1}, {"keyword", ""}}, token_);
  EXPECT_EQ(all["total"], 2);
  EXPECT_EQ(all["list"][0]["id"], second);       // newest first
  EXPECT_EQ(all["list"][0]["remarks"], "film");  // the file name stands in for an empty name
  EXPECT_EQ(api("/aigc/material/list", {{"keyword", "一号"}}, token_)["total"], 1);
  // One entry per page, newest first: page 1 holds the second material and page 2 the first.
  EXPECT_EQ(api("/aigc/material/list", {{"page", 2}, {"size", 1}}, token_)["list"][0]["id"], first);

  EXPECT_EQ(api("/aigc/material/update", {{"id", first}, {"remarks", "改名"}}, token_)["status"], 2);
  EXPECT_EQ(api("/aigc/material/detail", {{"id", first}}, token_)["data"]["video"]["remarks"], "改名");
  EXPECT_EQ(api("/aigc/material/delete", {{"id", first}}, login(kBob))["status"], 1);
  EXPECT_EQ(api("/aigc/material/delete", {{"id", first}}, token_)["status"], 2);
  EXPECT_EQ(api("/aigc/material/list", {}, token_)["total"], 1);
}

TEST_F(MaterialsTest, ClassesGroupMaterialsAndFilterTheList) {
  // A null id creates a class, while an existing id renames it, as done for the series below.
  // Names are unique and may not be empty.
  EXPECT_EQ(api("/aigc/material/addclass", {{"id", nullptr}, {"name", "电影"}}, token_)["status"], 2);
  EXPECT_EQ(api("/aigc/material/addclass", {{"id", nullptr}, {"name", "剧集"}}, token_)["status"], 2);
  EXPECT_EQ(api("/aigc/material/addclass", {{"id", nullptr}, {"name", "电影"}}, token_)["msg"], "分类已存在");
  EXPECT_EQ(api("/aigc/material/addclass", {{"id", nullptr}, {"name", ""}}, token_)["status"], 1);
  json::Json classes = api("/aigc/material/classlist", json::Json::object(), token_);
  ASSERT_EQ(classes["list"].size(), 2u);
  EXPECT_EQ(classes["list"][0]["name"], "电影");
  int64_t films = classes["list"][0]["id"];
  int64_t series = classes["list"][1]["id"];
  EXPECT_EQ(api("/aigc/material/classlist", {}, login(kBob))["list"].size(), 0u);
  EXPECT_EQ(api("/aigc/material/addclass", {{"id", series}, {"name", "电视剧"}}, token_)["status"], 2);
  EXPECT_EQ(api("/aigc/material/addclass", {{"id", series}, {"name", "x"}}, login(kBob))["status"], 1);

  api("/aigc/material/add", {{"path", "/v/a.mp4"}, {"classid", films}, {"type", 1}}, token_);
  api("/aigc/material/add", {{"path", "/v/b.mp4"}, {"classid", series}, {"type", 1}}, token_);
  api("/aigc/material/add", {{"path", "/v/c.mp4"}, {"classid", nullptr}, {"type", 1}}, token_);
  // Lists with a class as the filter; null means no filter, so it counts materials of all classes
  // and of none.
  auto listed = [&](const json::Json& classid) {
    return api("/aigc/material/list", {{"page", 1}, {"size", 10}, {"type", 1}, {"keyword", ""}, {"classid", classid}},
               token_)["total"];
  };
  EXPECT_EQ(listed(films), 1);
  EXPECT_EQ(listed(nullptr), 3);
  EXPECT_EQ(api("/aigc/material/delclass", {{"id", films}}, token_)["status"], 2);
  EXPECT_EQ(api("/aigc/material/delclass", {{"id", films}}, token_)["status"], 1);
  // The deleted class matches nothing any more, while the unfiltered count stays at 3.
  EXPECT_EQ(listed(films), 0);
  EXPECT_EQ(listed(nullptr), 3);  // its materials stay
}

TEST_F(MaterialsTest, ClearAllRemovesOnlyTheCallersMaterialsAndTasks) {
  api("/aigc/material/add", {{"path", "/v/a.mp4"}, {"type", 1}}, token_);
  std::string bob = login(kBob);
  // Bob registers the same path as Alice, so clearing by path instead of by owner would remove his
  // material too.
  api("/aigc/material/add", {{"path", "/v/a.mp4"}, {"type", 1}}, bob);
  json::Json made = api("/dev/narrate",
                        {{"path", makeVideo(1)},
                         {"videoduration", 10.0},
                         {"clip", false},
                         {"segments", {{{"start", 0}, {"end", 5}, {"narration", "一句。"}}}}},
                        token_);
  ASSERT_EQ(made["status"], 2) << made.dump();
  EXPECT_EQ(api("/aigc/material/clearall", json::Json::object(), token_)["status"], 2);
  EXPECT_EQ(api("/aigc/material/list", {}, token_)["total"], 0);
  // The task has to be gone along with the material it was made from.
  EXPECT_EQ(api("/aigc/narrate/gettask", {{"id", made["data"]["taskid"]}}, token_)["status"], 1);
  EXPECT_EQ(api("/aigc/material/list", {}, bob)["total"], 1);
}

}  // namespace
}  // namespace mireval::cloud::test
