#pragma once

// The hashing and encoding the tracking services' signatures are made of.
//
// Behind these two functions so that each platform can use its own crypto library: libcrypto
// (OpenSSL) here, the system's own on Windows.

#include <string>
#include <string_view>

namespace kuvona {

// The MD5 digest of `bytes` as 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view bytes);

// Standard Base64 (RFC 4648, with "+", "/" and "=" padding), on one line.
std::string base64Encode(std::string_view bytes);

} // namespace kuvona
