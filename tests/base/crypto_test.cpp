/*
 * Compares digests, base64 and AES-256-CBC with fixed expected values, then checks round trips,
 * refusal of malformed input and the form of generated UUIDs.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "base/crypto.hpp"

namespace mireval::crypto {

TEST(CryptoTest, Md5MatchesKnownDigests) {
  EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5Hex("中文"), "a7bac2239fcdcb3a067903d8077c4a07");
}

TEST(CryptoTest, Base64RoundTripsAndRejectsGarbage) {
  // The lengths cover each padding case: one byte gives two '=', two bytes give one, three give
  // none. The last entry passes its length, as a plain literal would end at the leading NUL.
  struct Case {
    std::string plain, encoded;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\0\xff\x10", 3), "AP8Q"}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(c.plain), c.encoded);
    auto back = base64Decode(c.encoded);
    ASSERT_TRUE(back) << c.encoded;
    EXPECT_EQ(*back, c.plain);
  }
  // In turn: a length that is no multiple of four, a single data character (6 bits, less than a
  // byte), a character outside the alphabet, and padding ahead of data.
  for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "=Zm9"}) EXPECT_FALSE(base64Decode(bad)) << bad;
}

TEST(CryptoTest, AesCbcMatchesKnownVectorAndRoundTrips) {
  // NIST SP 800-38A F.2.5, first block, no padding.
  std::string key = *base64Decode("YD3rEBXKcb4rc67whX13gR81LAc7YQjXLZgQowkU3/Q=");
  std::string iv = *base64Decode("AAECAwQFBgcICQoLDA0ODw==");
  std::string plain = *base64Decode("a8G+4i5An5bpPX4Rc5MXKg==");
  // The last argument turns padding off, so 16 bytes in give 16 bytes out; with padding a second
  // block would follow and the comparison would fail.
  auto cipher = aes256CbcEncrypt(plain, key, iv, false);
  ASSERT_TRUE(cipher);
  EXPECT_EQ(base64Encode(*cipher), "9YxMBNbl8bp3nqv7X3v71g==");

  auto padded = aes256CbcEncrypt("wss://example/ws?token=1", key, iv);
  ASSERT_TRUE(padded);
  auto back = aes256CbcDecrypt(*padded, key, iv);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, "wss://example/ws?token=1");

  // A key of 31 bytes is refused, and so is a ciphertext of 5 bytes, which is no multiple of the
  // 16-byte block.
  EXPECT_FALSE(aes256CbcDecrypt(*padded, key.substr(1), iv));
  EXPECT_FALSE(aes256CbcDecrypt("short", key, iv));
}

TEST(CryptoTest, UuidsAreVersion4AndDistinct) {
  std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    auto u = uuidV4();
    EXPECT_TRUE(std::regex_match(u, form)) << u;
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace mireval::crypto
