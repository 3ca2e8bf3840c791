/*
 * Checks the JSON form of the client's records in both directions: decoding server answers and
 * page arguments, and encoding requests and results with a fixed key order. Encoding is compared
 * as exact text because the presence of a key matters: depending on the field, an absent value is
 * written as null, written as zero or empty, or left out. Decoding is lenient about unknown and
 * missing keys but strict about types. Some task fields hold JSON inside a string, which takes a
 * second decoding step.
 */
#include <gtest/gtest.h>

#include "cloud_client/api_records.hpp"
#include "cloud_client/envelope.hpp"
#include "cloud_client/narrate_records.hpp"

namespace mireval::cloud_client {
namespace {

// The subtitle and voicedeploy members are strings that contain JSON, hence the escaped quotes.
// The task's volume of 20 and the 80 inside voicedeploy differ so that a mix-up shows, and the
// second segment is sparse to exercise missing keys.
constexpr const char* kBundle = R"({
  "task": {"id": 31, "userid": 4, "videoid": 8, "target": 3, "plan": 3, "describe": "d", "introduce": "i",
           "status": "GENOK", "message": "m", "subtitle": "{\"font\":\"\",\"fontsize\":60}", "voicetype": 2,
           "voiceid": 77, "voicerate": 1.1, "volume": 20, "pitch": 0.5, "emotion": "happy",
           "voicedeploy": "{\"clone_name\":\"c1\",\"volume\":80}", "bgm": "/m.mp3", "bgmvolume": 30,
           "width": 1344, "height": 768, "path": "", "created_at": "2024-05-01 10:00:00",
           "video": {"id": 8, "type": 1, "remarks": "电影", "path": "/v/film.mp4", "status": 2, "size": 99},
           "unknown": [1, 2]},
  "segment": [
    {"id": 101, "userid": 4, "taskid": 31, "narration": "第一句", "duration": 3, "speech": "s",
     "speechdir": "/s/101.mp3", "ost": 0, "start": 12.25, "end": 15.5},
    {"id": 102, "ost": 1, "start": 0, "end": 0}
  ],
  "voice": {"id": 5, "pt": 2, "model": "m", "name": "晓晓", "voice": "xx", "emotion": "calm", "demo": "http://d"}
})";

TEST(NarrateRecordsTest, DecodesTheWholeBundle) {
  auto bundle = json::decode<ClipNarrate>(kBundle);
  ASSERT_TRUE(bundle) << bundle.error().message();
  const auto& t = bundle->Task;
  EXPECT_EQ(t.ID, 31);
  EXPECT_EQ(t.Target, 3);
  EXPECT_EQ(t.VoiceType, 2);
  EXPECT_EQ(t.VoiceID, 77);
  EXPECT_DOUBLE_EQ(t.VoiceRate, 1.1);
  EXPECT_EQ(t.Volume, 20);
  EXPECT_EQ(t.CreatedAt, "2024-05-01 10:00:00");
  ASSERT_TRUE(t.Video);
  EXPECT_EQ(t.Video->Remarks, "电影");
  EXPECT_EQ(t.Video->Path, "/v/film.mp4");
  ASSERT_EQ(bundle->Segment.size(), 2u);
  EXPECT_EQ(bundle->Segment[0].Narration, "第一句");
  EXPECT_DOUBLE_EQ(bundle->Segment[0].Start, 12.25);
  EXPECT_EQ(bundle->Segment[1].OST, 1);
  EXPECT_EQ(bundle->Segment[1].Narration, "");  // missing keys keep zero values
  ASSERT_TRUE(bundle->Voice);
  EXPECT_EQ(bundle->Voice->ID, 5);
  EXPECT_EQ(bundle->Voice->Voice, "xx");

  // The bundle's decoder leaves this field as plain text; its contents are checked only when this
  // second step runs.
  auto deploy = decodeVoiceDeploy(t.VoiceDeploy);
  ASSERT_TRUE(deploy);
  EXPECT_EQ(deploy->CloneName, "c1");
  EXPECT_EQ(deploy->Volume, 80);
  auto subtitle = decodeSubtitle(t.Subtitle);
  ASSERT_TRUE(subtitle);
  EXPECT_EQ(subtitle->FontSize, 60);
}

TEST(NarrateRecordsTest, AbsentVoiceAndVideo) {
  // A null member, an empty list and a missing key have to give the same result, so callers need
  // just one test for absence.
  for (const char* text : {R"({"task":{"id":1,"video":null},"segment":[],"voice":null})", R"({"task":{"id":1}})"}) {
    auto bundle = json::decode<ClipNarrate>(text);
    ASSERT_TRUE(bundle) << text;
    EXPECT_FALSE(bundle->Voice) << text;
    EXPECT_FALSE(bundle->Task.Video) << text;
    EXPECT_TRUE(bundle->Segment.empty());
  }
}

TEST(NarrateRecordsTest, WrongTypesFail) {
  // Each text has one wrong type at a different depth: a field, a list, a field of a list item, a
  // nested record and the top level. Nothing is converted, so "31" is not accepted as 31.
  for (const char* text : {R"({"task":{"id":"31"}})", R"({"segment":{"id":1}})", R"({"segment":[{"start":"1.5"}]})",
                           R"({"voice":"none"})", R"([1])"}) {
    EXPECT_FALSE(json::decode<ClipNarrate>(text)) << text;
  }
  // Found by fuzzing: the parser stops at a NUL byte, so this reads as the number 7, which is no bundle.
  EXPECT_FALSE(json::decode<ClipNarrate>(std::string_view("7\0{\"font\":\"f\"}", 14)));
}

TEST(NarrateRecordsTest, EmbeddedRecordsNeedJsonTextAndIgnoreTheUisExtras) {
  // Empty text is an error, not a record of defaults, so a caller has to deal with a task that has
  // no subtitle or voice settings.
  EXPECT_FALSE(decodeSubtitle(""));
  EXPECT_FALSE(decodeVoiceDeploy(""));
  EXPECT_FALSE(decodeSubtitle("{\"fontsize\":\"big\"}"));
  auto subtitle = decodeSubtitle(R"({"font":"f","fontsize":48,"position":"customize","positionY":72.5,
      "color":"#ffffff","stroke_color":"#000000","stroke_width":2,"bg_color":"","blur":1,"blurtop":600,
      "blurheight":80,"fontname":"显示名","text":"示例"})");
  // The keys fontname and text have no place in the record and must not make decoding fail; the
  // same goes for name in the voice settings below.
  ASSERT_TRUE(subtitle) << subtitle.error().message();
  EXPECT_EQ(subtitle->Position, "customize");
  EXPECT_DOUBLE_EQ(subtitle->PositionY, 72.5);
  EXPECT_EQ(subtitle->StrokeWidth, 2);
  EXPECT_EQ(subtitle->BlurTop, 600);
  EXPECT_EQ(subtitle->BlurHeight, 80);
  auto deploy = decodeVoiceDeploy(R"({"clone_name":"c","spk_audio":"a","emo_audio":"e","speed":"high",
      "pitch":"moderate","voicerate":1.1,"volume":100,"emotion":"sad","name":"UI only"})");
  ASSERT_TRUE(deploy);
  EXPECT_EQ(deploy->Speed, "high");
  EXPECT_EQ(deploy->Emotion, "sad");
}

TEST(NarrateRecordsTest, EncodesForThePageWithPresenceRules) {
  ClipNarrate bundle;
  bundle.Task.ID = 2;
  bundle.Task.Video = Material{.ID = 8, .Type = 1};
  bundle.Segment.push_back(NarrateSegment{.ID = 3, .ClipStart = 1.25});
  auto j = json::OrderedJson(bundle);
  // An absent voice is written as an explicit null, so the key is present for the page to read.
  EXPECT_TRUE(j["voice"].is_null());
  // Status is written even when it is 0, while the material's other unset fields are left out.
  EXPECT_EQ(j["task"]["video"].dump(), R"({"id":8,"type":1,"status":0})");
  EXPECT_EQ(j["task"].begin().key(), "id");
  EXPECT_EQ(j["segment"][0]["clipstart"], 1.25);
  // What the page gets back decodes into the same record.
  auto again = json::decode<ClipNarrate>(j.dump());
  // Decoding has to accept the nulls and gaps that encoding produces, or the page could not send a
  // bundle back.
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Segment[0].ID, 3);
}

TEST(ApiRecordsTest, EncodeWithKeyOrderAndPresenceRules) {
  struct Case {
    // The conversion from record to JSON happens while the table is being filled; the loop then
    // only compares texts.
    json::OrderedJson encoded;
    const char* expected;
  } cases[] = {
      {IdRequest{5}, R"({"id":5})"},
      {UploadFiles{}, R"({"video_files":null,"audio_file":null})"},
      {UploadFiles{.video_files = std::vector<FilesData>{}}, R"({"video_files":[],"audio_file":null})"},
      {UploadTokenRequest{2, "a.mp4", 1024}, R"({"upload_type":2,"file_name":"a.mp4","file_size":1024})"},
      {UpdateNarrateVideo{.id = 1, .parseurl = "u"}, R"({"id":1,"parseurl":"u"})"},
      {GenRequest{.id = 4, .segmentid = 2, .clone_name = ""}, R"({"id":4,"segmentid":2,"emo_text":null})"},
      {TokenData{1, "https://up", "tk"}, R"({"server_id":1,"server_url":"https://up","token":"tk"})"},
      {CfUrl{.serverurl = "s", .geminikey = "g"},
       R"({"serverurl":"s","token":"","status":0,"geminikey":"g","alikey":""})"},
      {VoiceResponse{"hi!", "audio/wav", 3, 9},
       R"({"AudioData":"aGkh","ContentType":"audio/wav","Size":3,"SegmentID":9})"},
      {LocalStatus{.msg = "解析用户信息失败"}, R"({"msg":"解析用户信息失败","status":1})"},
  };
  // An unset file list gives null, but an empty one gives []. An empty clone_name is dropped,
  // whereas an empty token or alikey is written as "". The three audio bytes "hi!" become the four
  // base64 characters aGkh, and a local status carries 1 unless told otherwise.
  for (const auto& c : cases) EXPECT_EQ(c.encoded.dump(), c.expected);
}

TEST(ApiRecordsTest, PageArgumentsDecodeByTheRecordRules) {
  auto video = json::decode<ParseVideo>(R"({"id":3,"duration":90,"files":{"audio_file":[{"id":1,"url":"a"}]}})");
  ASSERT_TRUE(video);
  // A list the page did not send stays absent, which keeps it distinct from an empty one.
  EXPECT_FALSE(video->files.video_files);
  ASSERT_TRUE(video->files.audio_file);
  EXPECT_EQ(video->files.audio_file->at(0).url, "a");
  // A fraction in an integer field is refused; it is not cut down to 90.
  EXPECT_FALSE(json::decode<ParseVideo>(R"({"duration":90.5})"));
}

TEST(EnvelopeTest, KeepsDataUndecodedAndOmitsAbsentMembers) {
  auto full = decodeResp(R"({"status":2,"msg":"ok","data":{"z":1,"a":[3,2]},"id":7,"total":0,"list":[],"x":1})");
  ASSERT_TRUE(full);
  // Presence decides, not value: total 0 and the empty list are kept because the server sent them,
  // the unknown x is dropped, and data keeps "z" before "a".
  EXPECT_EQ(json::OrderedJson(*full).dump(),
            R"({"status":2,"msg":"ok","data":{"z":1,"a":[3,2]},"id":7,"total":0,"list":[]})");
  auto bare = decodeResp(R"({"status":3,"msg":"x"})");
  ASSERT_TRUE(bare);
  // Members the server did not send are left out here, not filled in as null or zero.
  EXPECT_EQ(json::OrderedJson(*bare).dump(), R"({"status":3,"msg":"x"})");
  // A status in quotes fails the whole envelope, so code that compares the status can rely on a
  // number.
  EXPECT_FALSE(decodeResp(R"({"status":"2"})"));
  EXPECT_FALSE(decodeResp("[]"));
  EXPECT_FALSE(decodeResp(""));
}

}  // namespace
}  // namespace mireval::cloud_client
