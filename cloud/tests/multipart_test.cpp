/*
 * Feeds hand-written multipart bodies straight to parseMultipart, with no server involved. One
 * well-formed body must come back as two parts with exact bytes, and a set of broken ones must
 * each yield an error.
 */
#include <gtest/gtest.h>

#include "server/multipart.hpp"

namespace mireval::cloud {
namespace {

TEST(MultipartTest, ReadsFieldsAndBinaryFileContent) {
  std::string content("a\r\n--b\0c", 8);  // looks almost like a delimiter, and holds a NUL
  // The text before the first delimiter belongs to no part, so two parts are expected. The
  // boundary is quoted in the header but stands bare in the body.
  std::string body =
      "preamble\r\n--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a b.mp4\"\r\n"
      "Content-Type: video/mp4\r\n\r\n" +
      content + "\r\n--XyZ--\r\n";
  auto parts = parseMultipart("multipart/form-data; boundary=\"XyZ\"", body);
  ASSERT_TRUE(parts) << parts.error().message();
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[0].name, "note");
  EXPECT_EQ((*parts)[0].body, "hello");
  EXPECT_EQ((*parts)[1].name, "file");
  EXPECT_EQ((*parts)[1].fileName, "a b.mp4");
  EXPECT_EQ((*parts)[1].contentType, "video/mp4");
  EXPECT_EQ((*parts)[1].body, content);
}

TEST(MultipartTest, RefusesMalformedBodies) {
  struct Case {
    const char* contentType;
    const char* body;
  };
  // In order: another content type, no boundary parameter, no delimiter, a part without a closing
  // delimiter, and part headers without the blank line that ends them.
  const Case cases[] = {
      {"application/json", "{}"},
      {"multipart/form-data", "--x\r\n\r\n--x--"},
      {"multipart/form-data; boundary=x", "no delimiter at all"},
      {"multipart/form-data; boundary=x", "--x\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nunterminated"},
      {"multipart/form-data; boundary=x", "--x\r\nno header end\r\n--x--"},
  };
  for (const auto& c : cases) EXPECT_FALSE(parseMultipart(c.contentType, c.body)) << c.body;
}

}  // namespace
}  // namespace mireval::cloud
