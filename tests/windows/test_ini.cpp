#include <gtest/gtest.h>

#include "common/gbk.h"
#include "settings/ini.h"
#include "tests/cases/ini_cases.h"
#include "tests/support/store_fixture.h"
#include "tests/windows/case_names.h"
#include "tests/windows/temp_dir.h"

using namespace kuvona;
using namespace kuvona::test;
using namespace kuvona::test::cases;

namespace {

class IniRead : public testing::TestWithParam<IniReadCase>
{};

TEST_P(IniRead, MatchesTheTable)
{
    const auto& c = GetParam();
    TempDir dir;
    const std::string file = dir.file("set.ini");
    writeFile(file, c.content);
    EXPECT_EQ(readIniValue(file, c.section, c.key, c.fallback), c.expected);
}
INSTANTIATE_TEST_SUITE_P(Ini, IniRead, testing::ValuesIn(iniReadCases()), rowName<IniReadCase>);

// set.ini through Windows' own profile functions: the values are GBK bytes whatever the ANSI code
// page, and a file written by the Linux build reads the same.
TEST(Ini, ReadsAndWritesThroughTheProfileFunctions)
{
    TempDir dir;
    const std::string file = dir.file("set.ini");
    writeFile(file,
              "[Set]\r\n" + gbk("中通") + "=" + gbk("真") + "\r\n" + gbk("顺丰") + "=" + gbk("假") + "\r\n");
    EXPECT_EQ(readIniValue(file, "Set", gbk("中通")), gbk("真"));
    EXPECT_EQ(readIniValue(file, "set", gbk("顺丰")), gbk("假"));
    EXPECT_EQ(readIniValue(file, "Set", "EMS", gbk("假") + "  "), gbk("假"));
    EXPECT_EQ(readIniValue(file, "", gbk("中通"), "x"), "");

    ASSERT_TRUE(writeIniValue(file, "Set", gbk("顺丰"), gbk("真")));
    ASSERT_TRUE(writeIniValue(file, "Set", "EMS", gbk("假")));
    EXPECT_EQ(readIniValue(file, "Set", gbk("顺丰")), gbk("真"));
    EXPECT_EQ(readIniValue(file, "Set", "EMS"), gbk("假"));
    const std::string content = readFile(file);
    EXPECT_NE(content.find(gbk("中通") + "=" + gbk("真")), std::string::npos);
    EXPECT_NE(content.find("EMS=" + gbk("假")), std::string::npos);
    // An entry that would not read back as written is refused.
    EXPECT_FALSE(writeIniValue(file, "Set", "a=b", "x"));
    EXPECT_FALSE(writeIniValue(file, "Set", "k", "line\nbreak"));
}

} // namespace
