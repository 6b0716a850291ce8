#pragma once

// The cases of the text and number operations, shared by the QTest tests on Linux and the GoogleTest
// tests of the Windows build, so that both builds are held to one table. Texts are GBK bytes;
// u("…") writes one readably in UTF-8.

#include <string>
#include <vector>

#include "common/gbk.h"

namespace kuvona::test::cases {

inline std::string u(const char* utf8)
{
    return gbk(utf8);
}
struct FindTextCase
{
    const char* name;
    std::string text;
    std::string sought;
    int start;
    bool ignoreCase;
    int expected;
};
inline const std::vector<FindTextCase>& findTextCases()
{
    // clang-format off
    static const std::vector<FindTextCase> rows = {
        {"plain first",           "abcabc", "bc", 1, false, 2},
        {"from later start",      "abcabc", "bc", 3, false, 5},
        {"start zero",            "abcabc", "a", 0, false, 1},
        {"start negative",        "abcabc", "c", -5, false, 3},
        {"start at last byte",    "abcabc", "c", 6, false, 6},
        {"start beyond length",   "abc", "c", 4, false, -1},
        {"not found",             "abc", "x", 1, false, -1},
        {"case sensitive",        "<TD>a", "<td>", 1, false, -1},
        {"ignore case",           "<TD>a", "<td>", 1, true, 1},
        {"empty sought",          "abc", "", 1, false, 1},
        {"empty sought late",     "abc", "", 3, false, 1},
        {"empty sought empty",    "", "", 1, false, -1},
        {"empty sought beyond",   "abc", "", 4, false, -1},
        {"longer than text",      "ab", "abc", 1, false, -1},
        // 中 is D6 D0; a sought "D0 D6" must not match across the two characters 中中.
        {"no match on trail",     u("中中"), "\xD0\xD6", 1, false, -1},
        {"chinese found",         u("快递单号"), u("单号"), 1, false, 5},
        // Stepping counts from the start: starting on a trail byte makes pairs from there.
        {"stepping from start",   u("中中"), "\xD0\xD6", 2, false, 2},
        {"ascii folding only",    u("ａ"), u("Ａ"), 1, true, -1},
        {"lead cut at end",       "ab\xB0", "\xB0", 1, false, 3},
        {"lead cut ends scan",    "a\xB0", "x", 1, false, -1},
    };
    // clang-format on
    return rows;
}

struct LeftRightCase
{
    const char* name;
    std::string text;
    int n;
    std::string left;
    std::string right;
};
inline const std::vector<LeftRightCase>& leftRightCases()
{
    // clang-format off
    static const std::vector<LeftRightCase> rows = {
        {"zero",                  "abcd", 0, "", ""},
        {"negative",              "abcd", -3, "", ""},
        {"part",                  "abcd", 3, "abc", "bcd"},
        {"whole",                 "abcd", 4, "abcd", "abcd"},
        {"beyond",                "abcd", 9, "abcd", "abcd"},
        {"split char",            u("中文"), 3, "\xD6\xD0\xCE", "\xD0\xCE\xC4"},
    };
    // clang-format on
    return rows;
}

struct TrimBlanksCase
{
    const char* name;
    std::string text;
    std::string expected;
};
inline const std::vector<TrimBlanksCase>& trimBlanksCases()
{
    // clang-format off
    static const std::vector<TrimBlanksCase> rows = {
        {"ascii blanks",          "  ab c  ", "ab c"},
        {"full-width blanks",     u("　ab　"), "ab"},
        {"mixed blanks",          u(" 　 12 　"), "12"},
        {"tabs stay",             "\t12\t", "\t12\t"},
        {"line breaks stay",      " 12\r\n", "12\r\n"},
        {"only blanks",           u(" 　 "), ""},
        {"empty",                 "", ""},
        // A1 A1 straddling two characters (xx A1 | A1 yy) is no blank: B0A1 A1B0.
        {"no blank across",       "\xB0\xA1\xA1\xB0", "\xB0\xA1\xA1\xB0"},
        {"lone lead dropped",     "ab\xB0", "ab"},
        {"lone lead blanks",      "ab \xB0", "ab"},
        {"chinese kept",          u(" 圆通 "), u("圆通")},
    };
    // clang-format on
    return rows;
}

struct TextToNumberCase
{
    const char* name;
    std::string text;
    double expected;
};
inline const std::vector<TextToNumberCase>& textToNumberCases()
{
    // clang-format off
    static const std::vector<TextToNumberCase> rows = {
        {"plain",                 "2.2", 2.2},
        {"line break after",      "2.2\r\n", 2.2},
        {"leading space",         "  -1.5e2x", -150.0},
        {"no number",             "abc", 0.0},
        {"empty",                 "", 0.0},
        {"plus sign",             "+3", 3.0},
        {"full-width digits",     u("２．５"), 2.5},
        {"full-width space",      u("　７"), 7.0},
        {"html page",             "<html>2.3", 0.0},
    };
    // clang-format on
    return rows;
}

struct TextToIntegerCase
{
    const char* name;
    std::string text;
    int expected;
};
inline const std::vector<TextToIntegerCase>& textToIntegerCases()
{
    // clang-format off
    static const std::vector<TextToIntegerCase> rows = {
        {"plain",                 "123", 123},
        {"decimal cut",           "12.7", 12},
        {"negative",              " -45z", -45},
        {"nothing",               "x1", 0},
        {"too large",             "99999999999", 2147483647},
        {"too small",             "-99999999999", -2147483647 - 1},
        {"huge",                  "9999999999999999999999", 2147483647},
        {"full-width",            u("－１２"), -12},
    };
    // clang-format on
    return rows;
}

struct NumberToTextCase
{
    const char* name;
    double value;
    std::string expected;
};
inline const std::vector<NumberToTextCase>& numberToTextCases()
{
    // clang-format off
    static const std::vector<NumberToTextCase> rows = {
        {"short",                 2.1, "2.1"},
        {"integer",               40.0, "40"},
        {"thirteen",              1.0 / 3.0, "0.3333333333333"},
        {"large",                 1e20, "1e+20"},
    };
    // clang-format on
    return rows;
}

struct EqualIgnoringCaseCase
{
    const char* name;
    std::string a;
    std::string b;
    bool equal;
};
inline const std::vector<EqualIgnoringCaseCase>& equalIgnoringAsciiCaseCases()
{
    // clang-format off
    static const std::vector<EqualIgnoringCaseCase> rows = {
        {"same",                  u("单号"), u("单号"), true},
        {"ascii case",            "Name", "nAME", true},
        {"length differs",        "ab", "abc", false},
        // Trail bytes in the letter range (0x41..0x5A, 0x61..0x7A) must not be folded: B041 vs B061.
        {"trail not folded",      "\xB0\x41", "\xB0\x61", false},
    };
    // clang-format on
    return rows;
}

struct GbkCase
{
    const char* name;
    std::string utf8;
    std::string gbk;
};

// UTF-8 to GBK: one "?" for each character GBK cannot hold, never a look-alike.
inline const std::vector<GbkCase>& toGbkCases()
{
    // clang-format off
    static const std::vector<GbkCase> rows = {
        {"ascii",               "YT123",                    "YT123"},
        {"chinese",             "单号",                     "\xB5\xA5\xBA\xC5"},
        {"full-width",          "１Ａ",                     "\xA3\xB1\xA3\xC1"},
        {"euro sign",           "€",                        "\x80"},
        {"outside the BMP",     "a\xF0\x9F\x98\x80" "b",   "a?b"},
        {"not in GBK",          "a\xE0\xB8\x81" "b",        "a?b"},
    };
    // clang-format on
    return rows;
}

// GBK to UTF-8: each byte that starts no character becomes one U+FFFD, so a damaged text still shows.
inline const std::vector<GbkCase>& fromGbkCases()
{
    // clang-format off
    static const std::vector<GbkCase> rows = {
        {"chinese",             "圆通",                     "\xD4\xB2\xCD\xA8"},
        {"euro sign",           "€",                        "\x80"},
        {"lead cut at end",     "a\xEF\xBF\xBD",            "a\xB0"},
        {"byte FF",             "\xEF\xBF\xBD" "a",         "\xFF" "a"},
        {"lead, bad trail",     "\xEF\xBF\xBD" "\x7F",      "\xB0\x7F"},
    };
    // clang-format on
    return rows;
}

} // namespace kuvona::test::cases
