// Tokens and digests. Tokens are random and stored only as digests; passwords (which arrive as the
// client's MD5 digest) are stored salted and hashed. Nothing here logs. Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace mireval::cloud::secrets {

// 48 hexadecimal characters from the system's CSPRNG.
std::string newToken();
// SHA-256 of the text as 64 lower-case hexadecimal digits: the form in which tokens are stored.
std::string digest(std::string_view text);
std::string newSalt();
std::string passwordHash(std::string_view salt, std::string_view passwordMd5);
// Constant-time comparison of two digests.
bool sameDigest(std::string_view a, std::string_view b);

// The transfer token as the logged-in client expects it: AES-256-CBC with PKCS#7 padding under the key
// derived from that client's user token (the MD5 text of the token, its first 16 bytes as the IV),
// then standard Base64. Fails for an empty user token, which cannot give a key.
Result<std::string> encryptForLogin(std::string_view plain, std::string_view userToken);

}  // namespace mireval::cloud::secrets
