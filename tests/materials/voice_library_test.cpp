/*
 * Exercises a voice library that keeps recordings and a JSON index under assets/my in the working
 * folder. Saving copies a recording and appends an entry, listing reads the entries back, and
 * deleting drops both. The tests look at the files on disk as well as at the returned values,
 * because the index text and the copied bytes are part of what is checked. The last test saves
 * from several threads into one library and expects no entry to be lost and no ID to repeat.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <set>
#include <thread>

#include "materials/voice_library.hpp"
#include "support/temp_dir.hpp"

namespace mireval::materials {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// A path as the index writes it: Windows' backslashes come out escaped.
std::string jsonText(const std::string& text) {
  return json::OrderedJson(text).dump();
}

class VoiceLibraryTest : public ::testing::Test {
 protected:
  std::string recording(const std::string& name, const std::string& bytes = "RIFF-voice") {
    writeFile(work.path() / "rec" / name, bytes);
    return (work.path() / "rec" / name).string();
  }
  std::string index() const { return readFile(work.path() / "assets/my/voices.json"); }

  // Declared ahead of `library`, so the folder exists before the library is built and outlives it.
  test::WorkDir work;
  VoiceLibrary library;
};

TEST_F(VoiceLibraryTest, AFreshInstallationGetsTheFolderAndAnEmptyIndex) {
  // Nothing has been saved yet: the folder and the `[]` index must come into being without a first
  // save.
  auto voices = library.GetSavedVoices();
  ASSERT_TRUE(voices) << voices.error().message();
  EXPECT_TRUE(voices->empty());
  EXPECT_TRUE(fs::is_directory(work.path() / "assets/my"));
  EXPECT_EQ(index(), "[]");
}

TEST_F(VoiceLibraryTest, SavingCopiesTheRecordingAndAppendsItsEntry) {
  auto saved = library.SaveVoice(recording("me.m4a", "m4a-bytes"), "我的声音");
  ASSERT_TRUE(saved) << saved.error().message();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(saved->ID, m, std::regex{"voice_([0-9]+)"})) << saved->ID;
  // The digits captured from the ID must come back in the file name, while the extension follows
  // the source: voice_N goes with voice_N.m4a.
  EXPECT_EQ(saved->FileName, "voice_" + m[1].str() + ".m4a");
  EXPECT_EQ(saved->FilePath, (fs::path{"assets"} / "my" / saved->FileName).string());  // assets\my\ on Windows
  EXPECT_EQ(saved->Name, "我的声音");
  EXPECT_NEAR(saved->CreateAt, std::time(nullptr), 5);
  EXPECT_EQ(readFile(work.path() / saved->FilePath), "m4a-bytes");

  auto plain = library.SaveVoice(recording("noext"), "无扩展名");
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->FileName.ends_with(".wav"));
  // The file name `raw` has no dot but its folder `take.1` does. Taking what follows the last dot
  // of the whole path would give "1/raw" as the extension, so only the file name may be examined.
  auto dotted = library.SaveVoice(recording("take.1/raw"), "目录带点");
  ASSERT_TRUE(dotted);
  EXPECT_TRUE(dotted->FileName.ends_with(".wav")) << dotted->FileName;

  // The text is compared whole, which fixes key order, two-space indentation and unescaped
  // Chinese; the doubled braces are fmt's escape for single ones.
  EXPECT_EQ(index(), fmt::format(R"([
  {{
    "id": "{}",
    "name": "我的声音",
    "file_name": "{}",
    "file_path": {},
    "create_at": {}
  }},
  {{
    "id": "{}",
    "name": "无扩展名",
    "file_name": "{}",
    "file_path": {},
    "create_at": {}
  }},
  {{
    "id": "{}",
    "name": "目录带点",
    "file_name": "{}",
    "file_path": {},
    "create_at": {}
  }}
])",
                                 saved->ID, saved->FileName, jsonText(saved->FilePath), saved->CreateAt, plain->ID,
                                 plain->FileName, jsonText(plain->FilePath), plain->CreateAt, dotted->ID,
                                 dotted->FileName, jsonText(dotted->FilePath), dotted->CreateAt));
  auto listed = library.GetSavedVoices();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0].ID, saved->ID);
}

TEST_F(VoiceLibraryTest, SavingRefusesWhatItCannotStore) {
  struct Case {
    std::string path, name, error;
  } cases[] = {
      {"", "名字", "源音频文件路径不能为空"},
      {recording("a.wav"), "", "音色名称不能为空"},
      {(work.path() / "missing.wav").string(), "名字", "打开源文件失败: "},
  };
  for (const auto& c : cases) {
    auto refused = library.SaveVoice(c.path, c.name);
    ASSERT_FALSE(refused) << c.error;
    EXPECT_TRUE(refused.error().message().starts_with(c.error)) << refused.error().message();
  }
  // A refused save must not leave an entry behind, not even the one that fails on opening its
  // source.
  auto voices = library.GetSavedVoices();
  ASSERT_TRUE(voices);
  EXPECT_TRUE(voices->empty());
}

TEST_F(VoiceLibraryTest, DeletingRemovesTheEntryAndItsRecording) {
  auto first = library.SaveVoice(recording("a.wav"), "一");
  auto second = library.SaveVoice(recording("b.wav"), "二");
  ASSERT_TRUE(first && second);

  std::string before = index();
  auto unknown = library.DeleteSavedVoice("voice_1");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "未找到指定音色");
  EXPECT_EQ(index(), before);
  EXPECT_EQ(library.DeleteSavedVoice("").error().message(), "音色ID不能为空");

  ASSERT_TRUE(library.DeleteSavedVoice(first->ID));
  EXPECT_FALSE(fs::exists(work.path() / first->FilePath));
  EXPECT_TRUE(fs::exists(work.path() / second->FilePath));

  fs::remove(work.path() / second->FilePath);  // removed by hand
  // A recording that is already gone does not block the deletion; otherwise its entry would stay
  // in the index.
  EXPECT_TRUE(library.DeleteSavedVoice(second->ID));
  EXPECT_EQ(index(), "[]");
}

TEST_F(VoiceLibraryTest, TheIndexSurvivesSavesRacingEachOther) {
  auto source = recording("race.wav");
  constexpr int kPerThread = 15;
  {
    // A jthread joins when destroyed, so closing this block waits for all 45 saves before the
    // index is read.
    std::vector<std::jthread> savers;
    for (int t = 0; t < 3; ++t) {
      savers.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i) EXPECT_TRUE(library.SaveVoice(source, fmt::format("{}-{}", t, i)));
      });
    }
  }
  auto voices = library.GetSavedVoices();
  ASSERT_TRUE(voices) << voices.error().message();
  EXPECT_EQ(voices->size(), 3u * kPerThread);
  std::set<std::string> ids;
  // The set drops repeats, so equal sizes mean that no two saves shared an ID.
  for (const auto& v : *voices) ids.insert(v.ID);
  EXPECT_EQ(ids.size(), voices->size());
}

}  // namespace
}  // namespace mireval::materials
