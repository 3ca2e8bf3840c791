/*
 * Checks that extensionOf keeps the dot and the letter case and accepts both slashes: "/v.d/noext"
 * gives "" because its dot belongs to the folder.
 */
#include <gtest/gtest.h>

#include "materials/naming.hpp"

namespace mireval::materials {

TEST(NamingTest, ExtensionIsTheLastDotAfterTheLastSeparatorOfEitherKind) {
  struct Case {
    const char* path;
    const char* extension;
  } cases[] = {
      {"D:\\rec\\me.m4a", ".m4a"},
      {"/v/a.mp4", ".mp4"},
      {"/v/archive.tar.gz", ".gz"},
      {"/v.d/noext", ""},
      {"C:\\v.d\\noext", ""},
      {"frame.JPG", ".JPG"},
      {"/f/.jpg", ".jpg"},
      {"", ""},
      {"name.", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(extensionOf(c.path), c.extension) << c.path;
}

}  // namespace mireval::materials
