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

// A check box ticked or unticked: it shows what was written last.
struct CheckCase
{
    const char* name;
    bool before;
    bool set;
};

inline const std::vector<CheckCase>& checkBoxCases()
{
    // clang-format off
    static const std::vector<CheckCase> rows = {
        {"tick",                   false, true},
        {"untick",                 true,  false},
        {"tick a ticked box",      true,  true},
        {"untick an unticked box", false, false},
    };
    // clang-format on
    return rows;
}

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

// A cell written in a report list of kCellRows rows, labelled "0", "1", ..., and kCellColumns
// columns: the cells that are there take the text, a write anywhere else changes nothing.
inline constexpr int kCellRows = 2;
inline constexpr int kCellColumns = 3;

struct CellCase
{
    const char* name;
    int row;
    int column;
    bool there;
};

inline const std::vector<CellCase>& reportListCellCases()
{
    // clang-format off
    static const std::vector<CellCase> rows = {
        {"label of the first row",    0,  0, true},
        {"last column of last row",   1,  2, true},
        {"row beyond the last",       2,  1, false},
        {"row -1",                    -1, 1, false},
        {"column beyond the last",    1,  3, false},
        {"column -1",                 0,  -1, false},
    };
    // clang-format on
    return rows;
}

} // namespace kuvona::test::cases
