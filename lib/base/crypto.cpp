/*
 * Wraps libcrypto's EVP calls for MD5, AES-256-CBC and Base64, and its random generator for raw
 * bytes and UUIDs. Both AES directions run through one helper that checks sizes before touching
 * the cipher. For AES and Base64, OpenSSL writes into a string sized for the largest possible
 * result, which is then cut to the real length. Bad input comes back as an error Result, while a
 * failing random source throws.
 */
#include "base/crypto.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace mireval::crypto {
namespace {

struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

Result<std::string> aes256Cbc(std::string_view in, std::string_view key, std::string_view iv, bool pkcs7,
                              bool encrypt) {
  // OpenSSL reads 32 key bytes and 16 iv bytes through bare pointers, so a shorter view would be
  // read past its end.
  if (key.size() != 32) return fail(errors::format("aes: key must be 32 bytes, got {}", key.size()));
  if (iv.size() != 16) return fail(errors::format("aes: iv must be 16 bytes, got {}", iv.size()));
  // CBC ciphertext is whole 16-byte blocks. Empty ciphertext is refused even with padding off.
  if (!encrypt && (in.empty() || in.size() % 16 != 0)) {
    return fail(errors::make("aes: ciphertext is not a whole number of blocks"));
  }
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx{EVP_CIPHER_CTX_new()};
  auto k = reinterpret_cast<const unsigned char*>(key.data());
  auto v = reinterpret_cast<const unsigned char*>(iv.data());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1) {
    return fail(errors::make("aes: cannot initialise cipher"));
  }
  // With padding off, a partial last block makes the final call fail: encrypting 20 bytes ends in
  // an error.
  EVP_CIPHER_CTX_set_padding(ctx.get(), pkcs7 ? 1 : 0);
  // PKCS#7 adds 1 to 16 bytes, so one spare block is enough: 16 bytes of input grow to 32.
  std::string out(in.size() + 16, '\0');
  int n1 = 0, n2 = 0;
  auto o = reinterpret_cast<unsigned char*>(out.data());
  // The final call writes after the n1 bytes already produced. When padding is being removed, the
  // last block is held back until then, so a 16-byte ciphertext gives n1 = 0.
  if (EVP_CipherUpdate(ctx.get(), o, &n1, reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), o + n1, &n2) != 1) {
    return fail(errors::make(encrypt ? "aes: encryption failed" : "aes: bad padding or key"));
  }
  out.resize(static_cast<size_t>(n1 + n2));
  return out;
}

}  // namespace

std::string md5Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx{EVP_MD_CTX_new()};
  EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
  EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size());
  EVP_DigestFinal_ex(ctx.get(), digest, &len);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    // High nibble first: 0xa7 becomes "a7".
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 0xf]);
  }
  return out;
}

Result<std::string> aes256CbcEncrypt(std::string_view plain, std::string_view key, std::string_view iv, bool pkcs7) {
  return aes256Cbc(plain, key, iv, pkcs7, true);
}

Result<std::string> aes256CbcDecrypt(std::string_view cipher, std::string_view key, std::string_view iv, bool pkcs7) {
  return aes256Cbc(cipher, key, iv, pkcs7, false);
}

std::string base64Encode(std::string_view bytes) {
  // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
  // appends: 4 bytes need 9, cut to 8 below.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

Result<std::string> base64Decode(std::string_view text) {
  auto bad = [] { return fail(errors::make("illegal base64 data")); };
  if (text.size() % 4 != 0) return bad();
  // EVP_DecodeBlock tolerates surrounding whitespace, so the alphabet is checked here first. '='
  // passes only as the last character or as the last two: "QQ==" is accepted, "QQ=Q" is not.
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    bool pad = c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text[i + 1] == '=');
    if (!alnum && c != '+' && c != '/' && !pad) return bad();
  }
  std::string out(text.size() / 4 * 3 + 1, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return bad();
  // EVP_DecodeBlock counts padding as decoded zero bytes: "QQ==" returns 3, and taking off 2
  // leaves the single byte "A".
  size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

std::string randomBytes(size_t n) {
  std::string out(n, '\0');
  // An ignored failure would hand out the zero-filled string as if it were random.
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    throw std::runtime_error("the system's random source failed");
  }
  return out;
}

std::string uuidV4() {
  auto b = randomBytes(16);
  // The version goes in the high nibble of byte 6 and the variant in the top two bits of byte 8:
  // 0xff becomes 0x4f and 0xbf.
  b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    // Where char is signed, a byte of 0x80 or more would give a negative table index without this
    // cast.
    auto byte = static_cast<unsigned char>(b[i]);
    out.push_back(hex[byte >> 4]);
    out.push_back(hex[byte & 0xf]);
  }
  return out;
}

}  // namespace mireval::crypto
