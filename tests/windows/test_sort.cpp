#include <gtest/gtest.h>

#include "common/gbk.h"
#include "platform/text_compare.h"
#include "saved/sort_keys.h"
#include "tests/cases/sort_cases.h"
#include "tests/windows/case_names.h"

using namespace kuvona;
using namespace kuvona::test;
using namespace kuvona::test::cases;

namespace {

int signOf(int v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

class LinguisticComparison : public testing::TestWithParam<LinguisticCase>
{};

// The table is what the Linux build's own comparison is held to; here Windows answers it.
TEST_P(LinguisticComparison, MatchesTheTable)
{
    const auto& c = GetParam();
    const std::string a = gbk(c.a), b = gbk(c.b);
    EXPECT_EQ(signOf(compareTextsLinguistic(a, b)), c.sign);
    EXPECT_EQ(signOf(compareTextsLinguistic(b, a)), -c.sign);
    EXPECT_EQ(signOf(LinguisticKey(a).compare(LinguisticKey(b))), c.sign);
}

INSTANTIATE_TEST_SUITE_P(Sort, LinguisticComparison, testing::ValuesIn(linguisticCases()),
                         kuvona::test::rowName<LinguisticCase>);

class DateTimeForms : public testing::TestWithParam<DateTimeCase>
{};

TEST_P(DateTimeForms, MatchesTheTable)
{
    EXPECT_NEAR(textToDateTime(gbk(GetParam().text)), GetParam().expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Sort, DateTimeForms, testing::ValuesIn(dateTimeCases()),
                         kuvona::test::rowName<DateTimeCase>);

} // namespace
