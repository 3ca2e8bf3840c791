/*
 * Tests uploads and materials over HTTP against the fixture's cloud. The usual path is to get an
 * upload token, send a file with it, add a material and ask for its parsing with the uploaded
 * URLs, while a push connection reports the changes. The JSON field "status" is 2 for success and
 * 1 for a refusal in the API's answers; the upload endpoint uses HTTP statuses and the words
 * "success" and "error" instead.
 */
#include "cloud_fixture.hpp"

namespace mireval::devcloud::test {
namespace {

class MaterialsTest : public CloudFixture {
 protected:
  void SetUp() override {
    // The base set-up must run first, since the login needs its cloud.
    CloudFixture::SetUp();
    token_ = login(kAlice);
  }

  // Type 2 is used for video files and type 1 for audio. The file size of 5 matches the default
  // bytes "video" in upload.
  json::Json uploadToken(int type = 2) {
    return api("/aigc/file/gettoken", {{"upload_type", type}, {"file_name", "a.mp4"}, {"file_size", 5}}, token_);
  }

  HttpResult upload(const json::Json& token, const std::string& bytes = "video") {
    // The file name climbs a folder and contains a blank, so each upload through this helper also
    // exercises the handling of awkward names.
    return httpUpload(token["data"]["server_url"].get<std::string>() + "/api/file/upload",
                      token["data"]["token"], "../a b.mp4", bytes);
  }

  int64_t addMaterial(const std::string& remarks = "") {
    return api("/aigc/material/add", {{"path", "/videos/film.mp4"}, {"remarks", remarks}, {"type", 1}},
               token_)["data"]["id"];
  }

  std::string token_;
};

TEST_F(MaterialsTest, UploadTokenNamesThisServerAndTheUploadIsKept) {
  json::Json token = uploadToken();
  ASSERT_EQ(token["status"], 2) << token.dump();
  EXPECT_EQ(token["data"]["server_url"], cloud_->url());
  EXPECT_EQ(token["data"]["server_id"], 1);
  // The length of 11 is given because the text starts with a zero byte, which would otherwise end
  // it at once. The line break and dashes resemble the start of a multipart boundary and must
  // survive as content.
  HttpResult result = upload(token, std::string("\0binary\r\n--", 11));
  ASSERT_EQ(result.status, 200) << result.body;
  EXPECT_EQ(result.json()["status"], "success");
  std::string url = result.json()["url"];
  EXPECT_TRUE(url.starts_with(cloud_->url() + "/files/"));
  EXPECT_EQ(url.find(".."), std::string::npos);  // the client's name cannot climb out of the folder
  // The iterator stands on the first entry, which is this upload because the test makes no other.
  auto stored = std::filesystem::directory_iterator(dir_.path() / "data" / "uploads");
  EXPECT_EQ(mireval::test::readFile(stored->path()), std::string("\0binary\r\n--", 11));
}

TEST_F(MaterialsTest, UploadsWithoutAValidTokenOrFileAreRefused) {
  // An unknown upload type is refused before a token is issued.
  EXPECT_EQ(uploadToken(7)["status"], 1);
  json::Json token = uploadToken();
  EXPECT_EQ(httpUpload(cloud_->url() + "/api/file/upload", "forged", "a.mp4", "x").status, 401);
  EXPECT_EQ(httpUpload(cloud_->url() + "/api/file/upload", token_, "a.mp4", "x").status, 401);  // a user token
  // The token is valid here, so the 400 comes from the empty file.
  EXPECT_EQ(upload(token, "").status, 400);
}

TEST_F(MaterialsTest, UploadServerFailsTheRequestedNumberOfTimes) {
  json::Json token = uploadToken();
  // Two failures are ordered, so the third upload with the same token must succeed.
  ASSERT_EQ(api("/dev/upload/failures", {{"count", 2}, {"status", 503}}, token_)["status"], 2);
  EXPECT_EQ(upload(token).status, 503);
  EXPECT_EQ(upload(token).status, 503);
  EXPECT_EQ(upload(token).json()["status"], "success");

  // A failure can also come with HTTP 200. The refusal then shows only in the body, so a client
  // has to read that and not just the HTTP status.
  api("/dev/upload/failures", {{"count", 1}, {"status", 200}}, token_);
  HttpResult refused = upload(token);
  EXPECT_EQ(refused.status, 200);
  EXPECT_EQ(refused.json()["status"], "error");
  EXPECT_EQ(refused.json()["message"], "模拟上传失败");
  EXPECT_EQ(upload(token).json()["status"], "success");
}

TEST_F(MaterialsTest, ParseTurnsTheMaterialParsedAndAnnouncesIt) {
  // Connecting before the parse request makes sure that neither push is missed.
  auto client = connectPush(token_);
  int64_t id = addMaterial("电影");
  std::string video = upload(uploadToken(2)).json()["url"];
  std::string audio = upload(uploadToken(1)).json()["url"];
  // The extra pair of braces around each file makes a JSON array holding one object, not a bare
  // object.
  json::Json parse = api("/aigc/material/parse",
                         {{"id", id},
                          {"duration", 95},
                          {"files", {{"video_files", {{{"id", 1}, {"url", video}}}}, {"audio_file", {{{"id", 1}, {"url", audio}}}}}}},
                         token_);
  ASSERT_EQ(parse["status"], 2) << parse.dump();
  // Two pushes are expected in this order: parsestatus 1 while parsing runs, then 2 with the
  // duration from the request.
  auto parsing = client->waitFor("changeMaterial");
  ASSERT_TRUE(parsing);
  EXPECT_EQ((*parsing)["parsestatus"], 1);
  auto parsed = client->waitFor("changeMaterial");
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["id"], id);
  EXPECT_EQ((*parsed)["parsestatus"], 2);
  EXPECT_DOUBLE_EQ((*parsed)["duration"].get<double>(), 95);
  // The stored record must agree with what was pushed.
  EXPECT_EQ(api("/aigc/material/detail", {{"id", id}, {"simple", true}}, token_)["data"]["video"]["parsestatus"], 2);
}

TEST_F(MaterialsTest, ParseRefusesMissingOrForeignFiles) {
  int64_t id = addMaterial();
  // Bob really uploads this file, so refusing it to Alice rests on who owns it and not on a URL
  // that leads nowhere.
  std::string bobsUrl = httpUpload(
      cloud_->url() + "/api/file/upload",
      api("/aigc/file/gettoken", {{"upload_type", 2}, {"file_name", "b"}, {"file_size", 1}}, login(kBob))["data"]["token"],
      "b.mp4", "b").json()["url"];
  // The bodies hold an empty video list, then Bob's file, then that file with a zero duration and
  // with an id one past the material's.
  const json::Json cases[] = {
      {{"id", id}, {"duration", 10}, {"files", {{"video_files", json::Json::array()}, {"audio_file", nullptr}}}},
      {{"id", id}, {"duration", 10}, {"files", {{"video_files", {{{"id", 1}, {"url", bobsUrl}}}}}}},
      {{"id", id}, {"duration", 0}, {"files", {{"video_files", {{{"id", 1}, {"url", bobsUrl}}}}}}},
      {{"id", id + 1}, {"duration", 10}, {"files", {{"video_files", {{{"id", 1}, {"url", bobsUrl}}}}}}},
  };
  for (const auto& body : cases) EXPECT_EQ(api("/aigc/material/parse", body, token_)["status"], 1) << body.dump();
}

TEST_F(MaterialsTest, ListFindsUpdatesAndDeletesOnlyOwnMaterials) {
  int64_t first = addMaterial("一号");
  int64_t second = addMaterial();
  api("/aigc/material/add", {{"path", "/v/other.mp4"}}, login(kBob));
  json::Json all = api("/aigc/material/list", {{"page", 1}, {"size", 10}, {"type", 1}, {"keyword", ""}}, token_);
  // Bob's material is not counted, so Alice sees her two.
  EXPECT_EQ(all["total"], 2);
  EXPECT_EQ(all["list"][0]["id"], second);  // newest first
  EXPECT_EQ(all["list"][0]["remarks"], "film");  // the file name stands in for an empty name
  EXPECT_EQ(api("/aigc/material/list", {{"keyword", "一号"}}, token_)["total"], 1);
  // With one entry per page and the newest first, page 2 holds the older material.
  EXPECT_EQ(api("/aigc/material/list", {{"page", 2}, {"size", 1}}, token_)["list"][0]["id"], first);

  EXPECT_EQ(api("/aigc/material/update", {{"id", first}, {"remarks", "改名"}}, token_)["status"], 2);
  EXPECT_EQ(api("/aigc/material/detail", {{"id", first}}, token_)["data"]["video"]["remarks"], "改名");
  // Bob's attempt must fail and leave the row in place, which the owner's successful delete on the
  // next line confirms.
  EXPECT_EQ(api("/aigc/material/delete", {{"id", first}}, login(kBob))["status"], 1);
  EXPECT_EQ(api("/aigc/material/delete", {{"id", first}}, token_)["status"], 2);
  // An empty request also checks that paging and filters have defaults.
  EXPECT_EQ(api("/aigc/material/list", {}, token_)["total"], 1);
}

}  // namespace
}  // namespace mireval::devcloud::test
