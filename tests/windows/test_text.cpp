#include <gtest/gtest.h>

#include "common/gbk.h"
#include "common/text.h"
#include "tests/cases/text_cases.h"
#include "tests/windows/case_names.h"

using namespace kuvona;
using namespace kuvona::test;
using namespace kuvona::test::cases;

namespace {

class FindText : public testing::TestWithParam<FindTextCase>
{};
TEST_P(FindText, MatchesTheTable)
{
    const auto& c = GetParam();
    EXPECT_EQ(kuvona::findText(c.text, c.sought, c.start, c.ignoreCase), c.expected);
}
INSTANTIATE_TEST_SUITE_P(Text, FindText, testing::ValuesIn(findTextCases()), rowName<FindTextCase>);

class LeftRight : public testing::TestWithParam<LeftRightCase>
{};
TEST_P(LeftRight, MatchesTheTable)
{
    const auto& c = GetParam();
    EXPECT_EQ(textLeft(c.text, c.n), c.left);
    EXPECT_EQ(textRight(c.text, c.n), c.right);
    EXPECT_EQ(textLength(c.text), static_cast<int>(c.text.size()));
}
INSTANTIATE_TEST_SUITE_P(Text, LeftRight, testing::ValuesIn(leftRightCases()), rowName<LeftRightCase>);

class TrimBlanks : public testing::TestWithParam<TrimBlanksCase>
{};
TEST_P(TrimBlanks, MatchesTheTable)
{
    EXPECT_EQ(kuvona::trimBlanks(GetParam().text), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Text, TrimBlanks, testing::ValuesIn(trimBlanksCases()), rowName<TrimBlanksCase>);

class TextToNumber : public testing::TestWithParam<TextToNumberCase>
{};
TEST_P(TextToNumber, MatchesTheTable)
{
    EXPECT_EQ(kuvona::textToNumber(GetParam().text), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Numbers, TextToNumber, testing::ValuesIn(textToNumberCases()),
                         rowName<TextToNumberCase>);

class TextToInteger : public testing::TestWithParam<TextToIntegerCase>
{};
TEST_P(TextToInteger, MatchesTheTable)
{
    EXPECT_EQ(kuvona::textToInteger(GetParam().text), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Numbers, TextToInteger, testing::ValuesIn(textToIntegerCases()),
                         rowName<TextToIntegerCase>);

class NumberToText : public testing::TestWithParam<NumberToTextCase>
{};
TEST_P(NumberToText, MatchesTheTable)
{
    EXPECT_EQ(kuvona::numberToText(GetParam().value), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Numbers, NumberToText, testing::ValuesIn(numberToTextCases()),
                         rowName<NumberToTextCase>);

class EqualIgnoringAsciiCase : public testing::TestWithParam<EqualIgnoringCaseCase>
{};
TEST_P(EqualIgnoringAsciiCase, MatchesTheTable)
{
    EXPECT_EQ(kuvona::equalIgnoringAsciiCase(GetParam().a, GetParam().b), GetParam().equal);
}
INSTANTIATE_TEST_SUITE_P(Text, EqualIgnoringAsciiCase, testing::ValuesIn(equalIgnoringAsciiCaseCases()),
                         rowName<EqualIgnoringCaseCase>);

// Code page 936 named explicitly: the conversions must not follow the machine's ANSI code page.
class ToGbk : public testing::TestWithParam<GbkCase>
{};
TEST_P(ToGbk, MatchesTheTable)
{
    EXPECT_EQ(gbk(GetParam().utf8), GetParam().gbk);
}
INSTANTIATE_TEST_SUITE_P(Gbk, ToGbk, testing::ValuesIn(toGbkCases()), rowName<GbkCase>);

class FromGbk : public testing::TestWithParam<GbkCase>
{};
TEST_P(FromGbk, MatchesTheTable)
{
    EXPECT_EQ(utf8FromGbk(GetParam().gbk), GetParam().utf8);
}
INSTANTIATE_TEST_SUITE_P(Gbk, FromGbk, testing::ValuesIn(fromGbkCases()), rowName<GbkCase>);

} // namespace
