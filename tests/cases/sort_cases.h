#pragma once

// The order of Windows' lstrcmpA on the program's texts, shared by the sort tests of both builds:
// on Linux it holds our own comparison to it, on Windows the system's. Texts are UTF-8 here; the
// tests compare their GBK bytes.

#include <vector>

namespace kuvona::test::cases {

struct LinguisticCase
{
    const char* name;
    const char* a;
    const char* b;
    int sign; // of comparing a with b
};

inline const std::vector<LinguisticCase>& linguisticCases()
{
    // clang-format off
    static const std::vector<LinguisticCase> rows = {
        // What Windows' lstrcmpA returns, from Wine's conformance tests of CompareStringA (no flags).
        {"letters after _",            "EndDialog",             "_Property",             1},
        {"lower letters after _",      "osp_vba.sreg0070",      "_IEWWBrowserComp",      1},
        {"letters after backslash",    "r",                     "\\",                    1},
        {"case only on a tie",         "osp_vba.sreg0031",      "OriginalDatabase",      1},
        {"upper after lower",          "AAA",                   "aaa",                   1},
        {"letter before case",         "AAA",                   "aab",                   -1},
        {"letter before case 2",       "AAA",                   "Aab",                   -1},
        {"dot before letters",         ".AAA",                  "Aab",                   -1},
        {"dot first, not skipped",     ".AAA",                  "A.ab",                  -1},
        {"shorter word first",         "aa",                    "AB",                    -1},
        {"letters decide",             "aa",                    "Aab",                   -1},
        {"letters decide 2",           "aB",                    "Aab",                   1},
        {"prefix before case",         "Ba",                    "bab",                   -1},
        {"brace before letters",       "{100}{83}{71}{71}{71}", "Global_DataAccess_JRO", -1},
        {"lower after brace",          "a",                     "{",                     1},
        {"upper after brace",          "A",                     "{",                     1},
        {"version numbers",            "3.5",                   "4.0",                   -1},
        {"long version numbers",       "3.520.4403.2",          "4.0.2927.10",           -1},
        {"hyphen left out",            "-o",                    "/m",                    1},
        {"apostrophe left out",        "'o",                    "/m",                    1},
        {"hyphen breaks a tie",        "a-",                    "a",                     1},
        {"apostrophe breaks a tie",    "a'",                    "a",                     1},
        {"empty texts",                "",                      "",                      0},
        {"apostrophe before hyphen",   "'o",                    "-o",                    -1},
        {"lone apostrophe, hyphen",    "'",                     "-",                     -1},
        {"backquote after slash",      "`o",                    "/m",                    1},
        {"backquote before letters",   "`o",                    "-m",                    -1},
        // The order of the saved list's numbers and companies.
        // 丌 is a second-level character: GBK puts it after 中, pinyin (ji, zhong) before.
        {"digits as characters",       "10",                    "9",                     -1},
        {"lower before upper",         "a",                     "A",                     -1},
        {"A before b",                 "A",                     "b",                     -1},
        {"not byte order",             "B",                     "a",                     1},
        {"same text",                  "YT12",                  "YT12",                  0},
        {"prefix first",               "YT1",                   "YT12",                  -1},
        {"empty first",                "",                      "0",                     -1},
        {"digits before letters",      "9",                     "a",                     -1},
        {"hyphen after the plain",     "SF-1001",               "SF1000",                1},
        {"hyphen before the next",     "SF-1001",               "SF1002",                -1},
        {"Latin before Chinese",       "DHL",                   "中通",                    -1},
        {"Latin before Chinese 2",     "EMS",                   "顺丰",                    -1},
        {"z before Chinese",           "zz",                    "丌",                     -1},
        {"digit before Chinese",       "9",                     "一",                     -1},
        {"Latin before Chinese, 2nd",  "中a",                    "中国",                    -1},
        {"pinyin: shun before zhong",  "顺丰",                    "中通",                    -1},
        {"pinyin: yuan before yun",    "圆通",                    "韵达",                    -1},
        {"pinyin: hui before shen",    "汇通",                    "申通",                    -1},
        {"Han not by GBK bytes",       "中",                     "丌",                     1},
        {"full-width among Latin",     "ＡＢ",                    "AC",                    -1},
        {"full-width after half",      "Ａ",                     "A",                     1},
        {"full-width digits",          "１２",                    "2",                     -1},
        {"full-width comma a symbol",  "，",                     "0",                     -1},
        {"accent after the letter",    "ā",                     "a",                     1},
        {"accent with its letter",     "ā",                     "b",                     -1},
        {"Chinese punctuation",        "、",                     "一",                     -1},
    };
    // clang-format on
    return rows;
}

struct DateTimeCase
{
    const char* name;
    const char* text; // UTF-8
    double expected;  // days since 1899-12-30, the time of day as the fraction
};

// How a cell text reads as a date and time for the date sort.
inline const std::vector<DateTimeCase>& dateTimeCases()
{
    const double invalid = -657434;
    const double jan2 = 39815; // 2009-01-02
    // clang-format off
    static const std::vector<DateTimeCase> rows = {
        {"dashes",              "2009-1-2",                jan2},
        {"slashes and time",    "2009/01/02 13:05:09",     jan2 + 47109 / 86400.0},
        {"Chinese words",       "2009年1月2日13时5分9秒",        jan2 + 47109 / 86400.0},
        {"digits only",         "20090102",                jan2},
        {"dots, one digit",     "2009.1.2 1:2:3",          jan2 + 3723 / 86400.0},
        {"full-width",          "２００９－１－２",                jan2},
        {"after 秒 not read",    "2009-1-2 0:0:1秒xyz",      jan2 + 1 / 86400.0},
        {"epoch",               "1899-12-30",              0.0},
        {"before epoch",        "1899-12-29 06:00:00",     -1.25},
        {"leap day 2000",       "2000-2-29",               36585.0},
        {"earliest",            "100-1-1",                 invalid},
        {"latest",              "9999-12-31 23:59:59",     2958465 + 86399 / 86400.0},
        {"month 13",            "2009-13-01",              invalid},
        {"year only",           "2009",                    invalid},
        {"empty",               "",                        invalid},
        {"year 99",             "99-1-1",                  invalid},
        {"no 1900-02-29",       "1900-2-29",               invalid},
        {"no 2009-02-29",       "2009-2-29",               invalid},
        {"April 31",            "2009-4-31",               invalid},
        {"hour 24",             "2009-1-2 24:00",          invalid},
        {"minute 60",           "2009-1-2 12:60",          invalid},
        {"text after second",   "2009-1-2 1:2:3x",         invalid},
        {"blank after second",  "2009-1-2 1:2:3 ",         invalid},
        {"letters",             "abc",                     invalid},
    };
    // clang-format on
    return rows;
}

} // namespace kuvona::test::cases
