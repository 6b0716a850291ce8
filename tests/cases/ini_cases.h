#pragma once

// Values read from INI files, shared by the tests of both builds: on Linux they hold our own reading
// of the format to what the profile functions do, on Windows GetPrivateProfileStringA answers them.

#include <string>
#include <vector>

#include "common/gbk.h"

namespace kuvona::test::cases {

struct IniReadCase
{
    const char* name;
    std::string content;
    std::string section;
    std::string key;
    std::string fallback;
    std::string expected;
};

inline const std::vector<IniReadCase>& iniReadCases()
{
    const auto u = [](const char* utf8) {
        return gbk(utf8);
    };
    // clang-format off
    static const std::vector<IniReadCase> rows = {
        {"plain",                u("[Set]\r\n中通=真\r\n"), "Set", u("中通"), "", u("真")},
        {"lf line ends",         u("[Set]\n中通=真\n"), "Set", u("中通"), "", u("真")},
        {"no final line end",    u("[Set]\r\n中通=真"), "Set", u("中通"), "", u("真")},
        {"section case",         "[SET]\r\nEMS=1\r\n", "set", "ems", "", "1"},
        {"blanks around",        u("[ Set ]\r\n \t中通  =  真  \r\n"), "Set", u("中通"), "", u("真")},
        {"missing key",          u("[Set]\r\n中通=真\r\n"), "Set", u("天天"), "d", "d"},
        {"default blanks cut",   u("[Set]\r\n"), "Set", u("天天"), " d  ", " d"},
        {"missing section",      u("[A]\r\n中通=真\r\n"), "Set", u("中通"), "d", "d"},
        {"key of next section",  "[A]\r\nk=1\r\n[B]\r\nx=2\r\n", "B", "k", "d", "d"},
        {"first section wins",   "[S]\r\nk=1\r\n[S]\r\nk=2\r\n", "S", "k", "", "1"},
        {"first key wins",       "[S]\r\nk=1\r\nK=2\r\n", "S", "k", "", "1"},
        // A name without "=" is no key: Windows does not list it among the section's keys.
        {"bare name is no key",  "[S]\r\nk\r\n", "S", "k", "d", "d"},
        {"empty value",          "[S]\r\nk=\r\n", "S", "k", "d", ""},
        {"double quotes",        "[S]\r\nk=\"a b\"\r\n", "S", "k", "", "a b"},
        {"single quotes",        "[S]\r\nk='x'\r\n", "S", "k", "", "x"},
        {"lone quote kept",      "[S]\r\nk=\"x\r\n", "S", "k", "", "\"x"},
        {"mixed quotes kept",    "[S]\r\nk=\"x'\r\n", "S", "k", "", "\"x'"},
        {"value with equals",    "[S]\r\nk=a=b\r\n", "S", "k", "", "a=b"},
        {"comment skipped",      "[S]\r\n;k=1\r\nk=2\r\n", "S", "k", "", "2"},
        {"key before sections",  "k=1\r\n[S]\r\n", "S", "k", "d", "d"},
        {"text after header",    "[S] ; note\r\nk=1\r\n", "S", "k", "", "1"},
        {"unclosed is a key",    "[S]\r\n[k=1\r\n", "S", "[k", "", "1"},
        // 癩 is B0 5D: its trail byte is "]" and must not close the section name.
        {"trail byte bracket",   u("[癩S]\r\nk=1\r\n"), u("癩S"), "k", "", "1"},
        {"chinese not folded",   u("[S]\r\nＡ=1\r\n"), "S", u("ａ"), "d", "d"},
        {"zero byte ends value", std::string("[S]\r\nk=ab\0cd\r\n", 15), "S", "k", "", "ab"},
        {"empty file",           "", "S", "k", "d", "d"},
    };
    // clang-format on
    return rows;
}

} // namespace kuvona::test::cases
