/*
 * Checks how the name of a finished video is chosen: the stem of the material's remarks, the same
 * stem with the task id when that name is taken, or a UUID when the remarks are empty. A name is
 * taken while an earlier result of GenerateOutputFileName is still held, or when the file exists
 * in the output folder.
 */
#include <gtest/gtest.h>

#include <regex>

#include "narration/output_name.hpp"
#include "support/temp_dir.hpp"

namespace mireval::narration {

TEST(OutputNameTest, StemDropsFoldersAndTheLastExtension) {
  // Both kinds of slash separate folders and a trailing one is ignored. Only the last dot starts
  // the extension.
  struct Case {
    const char* remarks;
    const char* stem;
  } cases[] = {{"my/scene.part.mov", "scene.part"},
               {"C:\\films\\电影.mp4", "电影"},
               {"plain", "plain"},
               {"dir/name.mkv/", "name"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(displayStem(c.remarks), c.stem) << c.remarks;
}

TEST(OutputNameTest, TakenNamesGetTheTaskIdAndMissingNamesAUuid) {
  mireval::test::WorkDir wd;
  OutputNames names;
  cloud_client::ClipNarrate bundle;
  bundle.Task.ID = 42;
  bundle.Task.Video = cloud_client::Material{.Remarks = "my/scene.part.mov"};

  {
    auto first = names.GenerateOutputFileName(bundle);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name(), "scene.part.mp4");
    // Another task of the same material composing at the same time must not share the file.
    cloud_client::ClipNarrate other = bundle;
    other.Task.ID = 43;
    auto second = names.GenerateOutputFileName(other);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name(), "scene.part_43.mp4");
  }
  EXPECT_EQ(names.GenerateOutputFileName(bundle)->name(), "scene.part.mp4") << "released after composing";

  // The handle from the call above was a temporary and is already gone, so from here only the file
  // on disk blocks the name.
  mireval::test::writeFile(wd / "output/scene.part.mp4", "done");
  EXPECT_EQ(names.GenerateOutputFileName(bundle)->name(), "scene.part_42.mp4");

  bundle.Task.Video->Remarks = "";
  auto random = names.GenerateOutputFileName(bundle);
  EXPECT_TRUE(std::regex_match(random->name(), std::regex("[0-9a-f-]{36}\\.mp4"))) << random->name();
}

}  // namespace mireval::narration
