#pragma once

// What the controls' properties do, shared by the control tests of both builds: the Qt controls on
// Linux and Win32's own on Windows must answer the same. Texts are UTF-8 here; the tests write and
// read their GBK bytes.

#include <vector>

namespace kuvona::test::cases {

struct ControlTextCase
{
    const char* name;
    const char* text;
};

inline const std::vector<ControlTextCase>& controlTextCases()
{
    // clang-format off
    static const std::vector<ControlTextCase> rows = {
        {"ascii",      "YT1234567890"},
        {"chinese",    "中通快递"},
        {"full-width", "ＡＢ１２　"},
        {"symbols",    "€·—“”"},
        {"empty",      ""},
    };
    // clang-format on
    return rows;
}

struct SelectionCase
{
    const char* name;
    int rows;
    int before; // selected first, when there is such a row
    int set;
    int expected;
};

// The check-list box's highlighted row.
inline const std::vector<SelectionCase>& checkListSelectionCases()
{
    // clang-format off
    static const std::vector<SelectionCase> rows = {
        {"first",           3, 1, 0,  0},
        {"last",            3, 0, 2,  2},
        {"beyond the last", 3, 0, 7,  2},
        {"none",            3, 1, -1, -1},
        {"below -1",        3, 1, -5, -1},
        {"empty list",      0, 0, 1,  -1},
    };
    // clang-format on
    return rows;
}

// The report list's selected row.
inline const std::vector<SelectionCase>& reportListSelectionCases()
{
    // clang-format off
    static const std::vector<SelectionCase> rows = {
        {"first",             3, 1, 0,  0},
        {"last",              3, 0, 2,  2},
        {"beyond the last",   3, 1, 3,  -1},
        {"minus one clears",  3, 1, -1, -1},
        {"below -1 clears",   3, 1, -7, -1},
        {"empty list",        0, 0, 0,  -1},
    };
    // clang-format on
    return rows;
}

} // namespace kuvona::test::cases
