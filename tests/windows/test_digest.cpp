#include <gtest/gtest.h>

#include "platform/digest.h"
#include "query/provider_protocols.h"
#include "tests/cases/signature_cases.h"
#include "tests/windows/case_names.h"

using namespace kuvona;
using namespace kuvona::test;
using namespace kuvona::test::cases;

namespace {

class Digest : public testing::TestWithParam<DigestCase>
{};

TEST_P(Digest, Md5AndBase64MatchTheTable)
{
    const auto& c = GetParam();
    EXPECT_EQ(md5Hex(c.input), c.md5);
    EXPECT_EQ(base64Encode(c.input), c.base64);
}
INSTANTIATE_TEST_SUITE_P(Crypto, Digest, testing::ValuesIn(digestCases()), rowName<DigestCase>);

class Signature : public testing::TestWithParam<SignatureCase>
{};

TEST_P(Signature, MatchesThePublishedVector)
{
    const auto& c = GetParam();
    if (c.kind == SignatureKind::Kuaidi100) {
        EXPECT_EQ(md5Hex(c.data + c.key + c.customer), c.md5);
        EXPECT_EQ(kuaidi100Sign(c.data, c.key, c.customer), c.expected);
    } else {
        EXPECT_EQ(md5Hex(c.data + c.key), c.md5);
        EXPECT_EQ(kdniaoDataSign(c.data, c.key), c.expected);
    }
}
INSTANTIATE_TEST_SUITE_P(Crypto, Signature, testing::ValuesIn(signatureCases()), rowName<SignatureCase>);

// bcrypt is fed in pieces of at most 1 GiB; an input of several megabytes must hash as one.
TEST(Digest, LargeInputHashesWhole)
{
    const std::string big(9 * 1024 * 1024, 'k');
    const std::string once = md5Hex(big);
    EXPECT_EQ(once.size(), 32u);
    EXPECT_NE(once, md5Hex(big.substr(1)));
    EXPECT_EQ(base64Encode(big).size(), (big.size() + 2) / 3 * 4); // one line, no line breaks
}

} // namespace
