#pragma once

// MD5, Base64 and the keyed services' signatures, shared by the QTest tests on Linux (libcrypto) and
// the GoogleTest tests of the Windows build (bcrypt and crypt32), so that both crypto libraries are
// held to one table. The signature rows are the services' own published test vectors.

#include <string>
#include <vector>

namespace kuvona::test::cases {

struct DigestCase
{
    const char* name;
    std::string input;
    std::string md5; // lower-case hex
    std::string base64;
};
inline const std::vector<DigestCase>& digestCases()
{
    // RFC 1321 and RFC 4648 test vectors, a zero byte, bytes above 0x7f, and a long input.
    // clang-format off
    static const std::vector<DigestCase> rows = {
        {"empty",         "",                     "d41d8cd98f00b204e9800998ecf8427e", ""},
        {"f",             "f",                    "8fa14cdd754f91cc6554c9e71929cce7", "Zg=="},
        {"fo",            "fo",                   "eed807024939b808083f0031a56e9872", "Zm8="},
        {"foo",           "foo",                  "acbd18db4cc2f85cedef654fccc4a4d8", "Zm9v"},
        {"foobar",        "foobar",               "3858f62230ac3c915f300c664312c63f", "Zm9vYmFy"},
        {"abc",           "abc",                  "900150983cd24fb0d6963f7d28e17f72", "YWJj"},
        {"zero byte",     std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b", "YQBi"},
        {"high bytes",    "\xff\xfe\x80",         "45a6eeda47eb0845d0095f2f0576e2f7", "//6A"},
        {"fox",           "The quick brown fox jumps over the lazy dog",
                                                  "9e107d9d372bb6826bd81d3542a419d6",
                                                  "VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyIHRoZSBsYXp5IGRvZw=="},
        {"long input",    std::string(100, 'a'),  "36a92cc94a9e0fa21f625f8bfb007adf",
                                                  "YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFh"
                                                  "YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYQ=="},
    };
    // clang-format on
    return rows;
}

enum class SignatureKind
{
    Kuaidi100, // sign: upper-case hex MD5 of param + key + customer
    Kdniao,    // DataSign before URL encoding: Base64 of the lower-case hex MD5 of data + key
};
struct SignatureCase
{
    const char* name;
    SignatureKind kind;
    std::string data; // the exact bytes sent: kuaidi100's param, kdniao's RequestData
    std::string key;
    std::string customer; // kuaidi100 only
    std::string md5;      // the MD5 the signature is made of, lower-case hex
    std::string expected;
};
inline const std::vector<SignatureCase>& signatureCases()
{
    // clang-format off
    static const std::vector<SignatureCase> rows = {
        {"kuaidi100 vector", SignatureKind::Kuaidi100, R"({"com":"yuantong","num":"YT123456"})", "test-key",
         "test-customer", "0c4dc1ae9bafe7ca4bfbd56c15518b79", "0C4DC1AE9BAFE7CA4BFBD56C15518B79"},
        {"kdniao vector",    SignatureKind::Kdniao, "{'OrderCode':'','ShipperCode':'SF','LogisticCode':'118954907573'}",
         "56da2cf8-c8a2-44b2-b6fa-476cd7d1ba17", "", "9aa3b97eb3e60dd278c566eeeb7d942a",
         "OWFhM2I5N2ViM2U2MGRkMjc4YzU2NmVlZWI3ZDk0MmE="},
    };
    // clang-format on
    return rows;
}

} // namespace kuvona::test::cases
