#include <algorithm>
#include <memory>

#include "platform/digest.h"

// windows.h first: the other two build on its types.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>
// clang-format on

namespace kuvona {
namespace {

struct AlgorithmCloser
{
    void operator()(void* algorithm) const { BCryptCloseAlgorithmProvider(algorithm, 0); }
};
struct HashCloser
{
    void operator()(void* hash) const { BCryptDestroyHash(hash); }
};

constexpr ULONG kMd5Bytes = 16;

} // namespace

std::string md5Hex(std::string_view bytes)
{
    BCRYPT_ALG_HANDLE rawAlgorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&rawAlgorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0)))
        return {};
    const std::unique_ptr<void, AlgorithmCloser> algorithm(rawAlgorithm);
    BCRYPT_HASH_HANDLE rawHash = nullptr;
    // A null object buffer lets bcrypt keep the hash state itself (Windows 7 and later).
    if (!BCRYPT_SUCCESS(BCryptCreateHash(rawAlgorithm, &rawHash, nullptr, 0, nullptr, 0, 0)))
        return {};
    const std::unique_ptr<void, HashCloser> hash(rawHash);

    // BCryptHashData takes at most 4 GiB - 1 bytes at a time.
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(rest.size(), 0x40000000u));
        auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(rest.data()));
        if (!BCRYPT_SUCCESS(BCryptHashData(rawHash, data, piece, 0)))
            return {};
        rest.remove_prefix(piece);
    }
    UCHAR digest[kMd5Bytes];
    if (!BCRYPT_SUCCESS(BCryptFinishHash(rawHash, digest, kMd5Bytes, 0)))
        return {};

    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(kMd5Bytes * 2);
    for (UCHAR byte : digest) {
        hex.push_back(kHex[byte >> 4]);
        hex.push_back(kHex[byte & 0x0f]);
    }
    return hex;
}

std::string base64Encode(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    if (bytes.size() > 0x7fffffffu)
        return {};
    const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
    const auto size = static_cast<DWORD>(bytes.size());
    constexpr DWORD kFlags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD length = 0; // the size with the terminating zero
    if (!CryptBinaryToStringA(data, size, kFlags, nullptr, &length) || length == 0)
        return {};
    std::string out(length, '\0');
    if (!CryptBinaryToStringA(data, size, kFlags, out.data(), &length))
        return {};
    out.resize(length); // on success the count leaves out the zero
    return out;
}

} // namespace kuvona
