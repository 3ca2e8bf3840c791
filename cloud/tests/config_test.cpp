/*
 * Checks two configuration endpoints of a running cloud from the client's side. The transfer token
 * is fetched by two accounts and decrypted with each one's login token, and the font list is
 * followed to the files it points to. The fixture starts a new cloud for each test, and every call
 * here needs a login first.
 */
#include "cloud_fixture.hpp"

#include "base/file_io.hpp"

namespace mireval::cloud::test {
namespace {

using ConfigTest = CloudFixture;

// The client's side of the transfer token: key = MD5 text of the user token, IV = its first 16 bytes,
// AES-256-CBC, then the last byte says how many padding bytes to drop.
std::string decryptAsTheClientDoes(const std::string& cipherBase64, const std::string& userToken) {
  // The 32 hex digits are used as text, which gives exactly the 32 bytes an AES-256 key needs.
  std::string key = crypto::md5Hex(userToken);
  auto cipher = crypto::base64Decode(cipherBase64);
  EXPECT_TRUE(cipher);
  auto plain = crypto::aes256CbcDecrypt(*cipher, key, key.substr(0, 16), false);
  EXPECT_TRUE(plain);
  // The cast keeps a byte above 127 from turning negative. A token of 20 bytes is padded to 32, so
  // the last byte is 12 and 32 - 12 = 20 bytes remain.
  size_t padding = static_cast<unsigned char>(plain->back());
  return plain->substr(0, plain->size() - padding);
}

TEST_F(ConfigTest, TransferTokenIsEncryptedForTheCallersLogin) {
  std::string alice = login(kAlice);
  std::string bob = login(kBob);
  json::Json forAlice = api("/aigc/config/transfer/url", {{"openproxy", true}}, alice);
  ASSERT_EQ(forAlice["status"], 2);
  EXPECT_EQ(forAlice["data"]["serverurl"], cloud_->url());
  EXPECT_EQ(forAlice["data"]["status"], 1);
  EXPECT_EQ(decryptAsTheClientDoes(forAlice["data"]["token"], alice), kTransferToken);
  std::string forBob = api("/aigc/config/transfer/url", {{"openproxy", false}}, bob)["data"]["token"];
  EXPECT_NE(forBob, forAlice["data"]["token"]);
  EXPECT_EQ(decryptAsTheClientDoes(forBob, bob), kTransferToken);
}

TEST_F(ConfigTest, FontListOffersDownloadsServedHere) {
  json::Json fonts = api("/aigc/config/fontlist", {{"page", 1}, {"size", 20}}, login(kAlice));
  ASSERT_EQ(fonts["status"], 2);
  ASSERT_GE(fonts["list"].size(), 1u);
  const json::Json& wqy = fonts["list"][0];
  EXPECT_EQ(wqy["filename"], "wqy-microhei.ttc");
  EXPECT_EQ(wqy["font"], "WenQuanYi Micro Hei");
  HttpResult download = httpGet(wqy["downurl"]);
  EXPECT_EQ(download.status, 200);
  // Needs the font installed at this path on the machine that runs the tests.
  EXPECT_EQ(download.body, *file_io::readAll("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"));
  HttpResult preview = httpGet(wqy["image"]);
  EXPECT_EQ(preview.status, 200);
  // A PNG file starts with one non-text byte, so the letters begin at index 1.
  EXPECT_EQ(preview.body.substr(1, 3), "PNG");
  // %2F is an encoded slash, so these names leave the folder only once decoded; they must get the
  // same 404 as a missing file.
  for (const char* name : {"/fonts/..%2F..%2Fetc%2Fpasswd", "/fonts/missing.ttf", "/fonts/", "/font-previews/99.png",
                           "/font-previews/..%2F1.png"}) {
    EXPECT_EQ(httpGet(cloud_->url() + name).status, 404) << name;
  }
}

}  // namespace
}  // namespace mireval::cloud::test
