/*
 * Checks the parsing helpers behind the file answers directly, without a server or a connection.
 * Range headers are resolved against a file size into an outcome and a list of ranges, dates are
 * read and written, URL text is decoded, and content types are chosen from a name or from leading
 * bytes. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "resource/byte_ranges.hpp"
#include "resource/content_type.hpp"
#include "resource/http_date.hpp"
#include "resource/url_decode.hpp"

namespace mireval::resource {
namespace {

TEST(ByteRangesTest, ResolvesRangeSetsAgainstTheSize) {
  struct Case {
    const char* header;
    uint64_t size;
    RangeOutcome outcome;
    // Each range is a first byte and a length, not a first and last byte: 40-59 becomes {40, 20}.
    std::vector<ByteRange> ranges;
  };
  // Partial needs at least one range that overlaps the file. Unsatisfiable means the syntax is
  // right but nothing overlaps: with 100 bytes the last offset is 99, so "100-" starts one past
  // it. WholeFile means the header is ignored. The twenty-digit offset exceeds 64 bits and must
  // count as beyond the end, not wrap round to a small number.
  const Case cases[] = {
      {"bytes=0-9", 100, RangeOutcome::Partial, {{0, 10}}},
      {"bytes=40-59", 100, RangeOutcome::Partial, {{40, 20}}},
      {"bytes=90-", 100, RangeOutcome::Partial, {{90, 10}}},
      {"bytes=-5", 100, RangeOutcome::Partial, {{95, 5}}},
      {"bytes=-500", 100, RangeOutcome::Partial, {{0, 100}}},    // suffix longer than the file
      {"bytes=95-1000", 100, RangeOutcome::Partial, {{95, 5}}},  // last clamped
      {"Bytes= 0-0 , 10-19", 100, RangeOutcome::Partial, {{0, 1}, {10, 10}}},
      {"bytes=0-1,200-300", 100, RangeOutcome::Partial, {{0, 2}}},  // the unsatisfiable one is dropped
      {"bytes=100-", 100, RangeOutcome::Unsatisfiable, {}},
      {"bytes=-0", 100, RangeOutcome::Unsatisfiable, {}},
      {"bytes=0-0", 0, RangeOutcome::Unsatisfiable, {}},
      {"bytes=9-3", 100, RangeOutcome::WholeFile, {}},  // invalid: ignored
      {"bytes=abc", 100, RangeOutcome::WholeFile, {}},
      {"items=0-9", 100, RangeOutcome::WholeFile, {}},
      {"bytes=", 100, RangeOutcome::WholeFile, {}},
      {"bytes=0-99,0-99", 100, RangeOutcome::WholeFile, {}},  // asks for more than the file
      {"bytes=99999999999999999999-", 100, RangeOutcome::Unsatisfiable, {}},
  };
  for (const auto& c : cases) {
    auto plan = planRanges(c.header, c.size);
    EXPECT_EQ(plan.outcome, c.outcome) << c.header;
    EXPECT_EQ(plan.ranges, c.ranges) << c.header;
  }
}

TEST(ByteRangesTest, TooManyRangesServeTheWholeFile) {
  std::string header = "bytes=0-0";
  // Gives 71 ranges of one byte each. They ask for only 71 of 1000 bytes, so it is their number,
  // not their total size, that leads to the whole file.
  for (int i = 1; i <= 70; ++i) header += "," + std::to_string(i) + "-" + std::to_string(i);
  EXPECT_EQ(planRanges(header, 1000).outcome, RangeOutcome::WholeFile);
}

TEST(HttpDateTest, ReadsAllThreeFormsAndWritesImfFixdate) {
  auto expected = std::chrono::sys_days{std::chrono::year{1994} / 11 / 6} + std::chrono::hours{8} +
                  std::chrono::minutes{49} + std::chrono::seconds{37};
  // The same instant in the three HTTP forms: IMF-fixdate, RFC 850 with a two-digit year, where 94
  // must become 1994, and asctime with a space-padded day.
  for (const char* text :
       {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"}) {
    auto parsed = parseHttpDate(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(*parsed, expected) << text;
  }
  EXPECT_EQ(formatHttpDate(expected), "Sun, 06 Nov 1994 08:49:37 GMT");
  // 31 Feb has the right form but is no real day, and the trailing " x" shows that the whole text
  // must match, not just its start.
  for (const char* bad : {"", "yesterday", "Sun, 31 Feb 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 GMT x"}) {
    EXPECT_FALSE(parseHttpDate(bad)) << bad;
  }
}

TEST(UrlDecodeTest, QueryValuesAreDecodedOnceLikeForms) {
  // %2541 must become the text %41: decoding a second time would turn it into "A". A plain '+' is
  // a space in a query value but stays a '+' in a path, as the decodePath case below shows.
  EXPECT_EQ(queryValue("file=%2Fa%2Bb%20%2541.mp4&t=1", "file"), "/a+b %41.mp4");
  EXPECT_EQ(queryValue("t=1&file=a+b", "file"), "a b");
  EXPECT_EQ(queryValue("file=%zz&file=ok", "file"), "ok");  // a malformed pair counts as absent
  EXPECT_FALSE(queryValue("other=1", "file"));
  EXPECT_EQ(decodePath("a+b%20c"), "a+b c");
  EXPECT_FALSE(decodePath("bad%2"));
}

TEST(ContentTypeTest, ExtensionFirstThenTheFirstBytes) {
  EXPECT_EQ(contentTypeByExtension("/v/Clip.MP4"), "video/mp4");
  EXPECT_EQ(contentTypeByExtension("/v/clip.mp3"), "audio/mpeg");
  // The only dot is in the folder name, so the extension must be sought in the last path component
  // alone.
  EXPECT_FALSE(contentTypeByExtension("/v.d/noextension"));
  // The length is given because the text starts with NUL bytes, where a plain C string would end.
  // The literal is split because the 'f' of "ftyp" would otherwise be read as another hex digit of
  // \x20.
  EXPECT_EQ(sniffContentType(std::string{"\0\0\0\x20"
                                         "ftypisom",
                                         12}),
            "video/mp4");
  EXPECT_EQ(sniffContentType("\x89PNG\r\n\x1A\n...."), "image/png");
  EXPECT_EQ(sniffContentType("  <!DOCTYPE html><html>"), "text/html; charset=utf-8");
  EXPECT_EQ(sniffContentType("plain words\n"), "text/plain; charset=utf-8");
  EXPECT_EQ(sniffContentType(std::string{"\x01\x02\x03", 3}), "application/octet-stream");
}

}  // namespace
}  // namespace mireval::resource
