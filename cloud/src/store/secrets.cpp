/*
 * Makes random tokens and salts, hashes and compares secrets, and encrypts text under a key
 * derived from a login token.
 */
#include "store/secrets.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fmt/format.h>

#include "base/crypto.hpp"

namespace mireval::cloud::secrets {
namespace {

std::string hex(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
  return out;
}

}  // namespace

// 24 random bytes become 48 hex characters.
std::string newToken() {
  return hex(crypto::randomBytes(24));
}

std::string newSalt() {
  return hex(crypto::randomBytes(16));
}

std::string digest(std::string_view text) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), out, &length, EVP_sha256(), nullptr);
  return hex(std::string_view(reinterpret_cast<const char*>(out), length));
}

std::string passwordHash(std::string_view salt, std::string_view passwordMd5) {
  return digest(fmt::format("{}:{}", salt, passwordMd5));
}

bool sameDigest(std::string_view a, std::string_view b) {
  // The lengths are compared first because CRYPTO_memcmp reads the same number of bytes from both.
  // Its running time does not depend on where they differ.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Result<std::string> encryptForLogin(std::string_view plain, std::string_view userToken) {
  if (userToken.empty()) return fail(errors::make("no login to derive the key from"));
  // The 32 hex characters themselves are the 32-byte AES-256 key, not the 16 bytes they encode;
  // the first 16 also serve as the initialisation vector.
  std::string key = crypto::md5Hex(userToken);
  auto cipher = crypto::aes256CbcEncrypt(plain, key, std::string_view(key).substr(0, 16));
  if (!cipher) return fail(cipher.error());
  return crypto::base64Encode(*cipher);
}

}  // namespace mireval::cloud::secrets
