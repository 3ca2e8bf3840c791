// Digests, ciphers and identifiers on OpenSSL's libcrypto. Every function is thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace mireval::crypto {

// MD5 of the bytes as 32 lower-case hexadecimal digits (the digest of nothing for empty input).
std::string md5Hex(std::string_view bytes);

// AES-256 in CBC mode. `key` must be 32 bytes and `iv` 16 bytes. With `pkcs7` the padding is added on
// encryption and checked and removed on decryption; without it the input must be whole blocks.
Result<std::string> aes256CbcEncrypt(std::string_view plain, std::string_view key, std::string_view iv,
                                     bool pkcs7 = true);
Result<std::string> aes256CbcDecrypt(std::string_view cipher, std::string_view key, std::string_view iv,
                                     bool pkcs7 = true);

// Standard Base64 with padding, no line breaks.
std::string base64Encode(std::string_view bytes);
Result<std::string> base64Decode(std::string_view text);

// A random version-4 UUID in its 36-character lower-case form, from the system's CSPRNG.
std::string uuidV4();

// `n` random bytes from the system's CSPRNG.
std::string randomBytes(size_t n);

}  // namespace mireval::crypto
