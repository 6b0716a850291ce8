// Win32's own controls behind the control interface, on the tables the Qt controls are held to.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "common/gbk.h"
#include "common/wide_text.h"
#include "platform/controls_win.h"
#include "tests/cases/control_cases.h"
#include "tests/windows/case_names.h"

using namespace kuvona;
using namespace kuvona::test;
using namespace kuvona::test::cases;

namespace {

constexpr UINT kMenuCommand = 101;

// A top-level window with one control of each kind; destroyed with its children at the end.
class Win32Window
{
public:
    Win32Window()
    {
        INITCOMMONCONTROLSEX init = {sizeof init, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&init);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KuvonaControlTest";
        RegisterClassW(&wc);
        m_window = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                   nullptr, wc.hInstance, nullptr);
        HMENU bar = CreateMenu();
        HMENU file = CreatePopupMenu();
        AppendMenuW(file, MF_STRING, kMenuCommand, L"auto");
        AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"file");
        SetMenu(m_window, bar);
    }
    ~Win32Window() { DestroyWindow(m_window); }
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    HWND child(const wchar_t* className, DWORD style, int id = 0)
    {
        return CreateWindowExW(0, className, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 200, 100, m_window,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                               nullptr);
    }
    HWND handle() const { return m_window; }

private:
    HWND m_window = nullptr;
};

class ControlTexts : public testing::TestWithParam<ControlTextCase>
{};

// An edit box's content and a window's caption keep the GBK bytes written to them.
TEST_P(ControlTexts, KeepTheirBytes)
{
    const std::string text = gbk(GetParam().text);
    Win32Window window;
    ASSERT_NE(window.handle(), nullptr);
    HWND handle = window.child(L"EDIT", ES_AUTOHSCROLL);
    Win32EditBox edit(handle);
    edit.setContent(text);
    EXPECT_EQ(edit.content(), text);
    // The control holds the characters themselves, whatever the ANSI code page.
    wchar_t shown[64] = {};
    GetWindowTextW(handle, shown, 64);
    EXPECT_EQ(std::wstring(shown), wideFromUtf8(GetParam().text));
    Win32CaptionControl caption(window.handle());
    caption.setCaption(text);
    EXPECT_EQ(caption.caption(), text);
}
INSTANTIATE_TEST_SUITE_P(Controls, ControlTexts, testing::ValuesIn(controlTextCases()),
                         rowName<ControlTextCase>);

TEST(Controls, ButtonTypeAndDisabled)
{
    Win32Window window;
    Win32PushButton button(window.child(L"BUTTON", BS_PUSHBUTTON, 1));
    EXPECT_EQ(button.type(), PushButton::kNormal);
    button.setType(PushButton::kDefault);
    EXPECT_EQ(button.type(), PushButton::kDefault);
    button.setType(PushButton::kNormal);
    EXPECT_EQ(button.type(), PushButton::kNormal);
    EXPECT_FALSE(button.disabled());
    button.setDisabled(true);
    EXPECT_TRUE(button.disabled());
    button.setDisabled(false);
    EXPECT_FALSE(button.disabled());
}

class CheckBoxes : public testing::TestWithParam<CheckCase>
{};

TEST_P(CheckBoxes, ShowWhatWasWrittenLast)
{
    const auto& c = GetParam();
    Win32Window window;
    HWND handle = window.child(L"BUTTON", BS_AUTOCHECKBOX);
    Win32CheckBox box(handle);
    box.setChecked(c.before);
    box.setChecked(c.set);
    EXPECT_EQ(box.checked(), c.set);
    // The control shows it.
    EXPECT_EQ(SendMessageW(handle, BM_GETCHECK, 0, 0), c.set ? BST_CHECKED : BST_UNCHECKED);
    box.setDisabled(true);
    EXPECT_TRUE(box.disabled());
    EXPECT_EQ(box.checked(), c.set);
}
INSTANTIATE_TEST_SUITE_P(Controls, CheckBoxes, testing::ValuesIn(checkBoxCases()), rowName<CheckCase>);

class CheckListSelection : public testing::TestWithParam<SelectionCase>
{};

TEST_P(CheckListSelection, MatchesTheTable)
{
    const auto& c = GetParam();
    Win32Window window;
    HWND box = window.child(L"LISTBOX", LBS_NOTIFY);
    for (int i = 0; i < c.rows; ++i)
        SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"row"));
    Win32CheckList list(box);
    ASSERT_EQ(list.count(), c.rows);
    if (c.before < c.rows)
        list.setCurrentSelection(c.before);
    list.setCurrentSelection(c.set);
    EXPECT_EQ(list.currentSelection(), c.expected);
}
INSTANTIATE_TEST_SUITE_P(Controls, CheckListSelection, testing::ValuesIn(checkListSelectionCases()),
                         rowName<SelectionCase>);

TEST(Controls, CheckMarks)
{
    Win32Window window;
    HWND box = window.child(L"LISTBOX", LBS_NOTIFY);
    for (int i = 0; i < 3; ++i)
        SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"row"));
    Win32CheckList list(box);
    list.setChecked(2, true);
    EXPECT_TRUE(list.isChecked(2));
    EXPECT_FALSE(list.isChecked(0));
    EXPECT_FALSE(list.isChecked(5));
    // A tick is not a highlight.
    EXPECT_EQ(list.currentSelection(), -1);
    list.setChecked(2, false);
    EXPECT_FALSE(list.isChecked(2));
}

class ReportListSelection : public testing::TestWithParam<SelectionCase>
{};

TEST_P(ReportListSelection, MatchesTheTable)
{
    const auto& c = GetParam();
    Win32Window window;
    HWND view = window.child(WC_LISTVIEWW, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = 100;
    column.pszText = const_cast<wchar_t*>(L"a");
    SendMessageW(view, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    for (int i = 0; i < c.rows; ++i) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<wchar_t*>(L"row");
        SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    Win32ReportList list(view);
    ASSERT_EQ(list.rowCount(), c.rows);
    if (c.before < c.rows)
        list.setCurrentSelection(c.before);
    list.setCurrentSelection(c.set);
    EXPECT_EQ(list.currentSelection(), c.expected);
}
INSTANTIATE_TEST_SUITE_P(Controls, ReportListSelection, testing::ValuesIn(reportListSelectionCases()),
                         rowName<SelectionCase>);

// A report list view with `columns` columns titled "0", "1", ...
HWND reportList(Win32Window& window, int columns)
{
    HWND view = window.child(WC_LISTVIEWW, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    for (int c = 0; c < columns; ++c) {
        const std::wstring title = std::to_wstring(c);
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = 60;
        column.pszText = const_cast<wchar_t*>(title.c_str());
        SendMessageW(view, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
    }
    return view;
}

// Rows come in at the end, numbered from 0 again once the list has been emptied.
TEST(Controls, ReportListRows)
{
    Win32Window window;
    Win32ReportList list(reportList(window, 2));
    EXPECT_EQ(list.appendRow("0"), 0);
    EXPECT_EQ(list.appendRow("1"), 1);
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.cellText(1, 0), "1");
    EXPECT_EQ(list.cellText(1, 1), "");
    list.removeAllRows();
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.appendRow("x"), 0);
    EXPECT_EQ(list.cellText(0, 0), "x");
}

class ReportListCells : public testing::TestWithParam<CellCase>
{};

TEST_P(ReportListCells, MatchTheTable)
{
    const auto& c = GetParam();
    Win32Window window;
    Win32ReportList list(reportList(window, kCellColumns));
    for (int r = 0; r < kCellRows; ++r)
        list.appendRow(std::to_string(r));
    list.setCellText(c.row, c.column, std::string("new"));
    EXPECT_EQ(list.cellText(c.row, c.column), c.there ? "new" : "");
    // No other cell changed.
    for (int r = 0; r < kCellRows; ++r)
        for (int col = 0; col < kCellColumns; ++col)
            if (r != c.row || col != c.column) {
                EXPECT_EQ(list.cellText(r, col), col == 0 ? std::to_string(r) : "") << r << "," << col;
            }
}
INSTANTIATE_TEST_SUITE_P(Controls, ReportListCells, testing::ValuesIn(reportListCellCases()),
                         rowName<CellCase>);

class ReportListCellTexts : public testing::TestWithParam<ControlTextCase>
{};

// A cell keeps the GBK bytes written to it, given as text or converted ahead of time; a text longer
// than the first buffer the reading tries comes back whole.
TEST_P(ReportListCellTexts, KeepTheirBytes)
{
    const std::string text = gbk(GetParam().text);
    Win32Window window;
    HWND view = reportList(window, 3);
    Win32ReportList list(view);
    list.appendRow(text);
    list.setCellText(0, 1, text);
    const ControlText converted(text + std::string(300, 'x'));
    list.setCellText(0, 2, converted);
    EXPECT_EQ(list.cellText(0, 0), text);
    EXPECT_EQ(list.cellText(0, 1), text);
    EXPECT_EQ(list.cellText(0, 2), text + std::string(300, 'x'));
    // The control holds the characters themselves, whatever the ANSI code page.
    wchar_t shown[64] = {};
    LVITEMW item = {};
    item.iSubItem = 1;
    item.pszText = shown;
    item.cchTextMax = 64;
    SendMessageW(view, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::wstring(shown), wideFromUtf8(GetParam().text));
}
INSTANTIATE_TEST_SUITE_P(Controls, ReportListCellTexts, testing::ValuesIn(controlTextCases()),
                         rowName<ControlTextCase>);

TEST(Controls, MenuItem)
{
    Win32Window window;
    Win32MenuItem item(window.handle(), kMenuCommand);
    EXPECT_FALSE(item.checked());
    item.setChecked(true);
    EXPECT_TRUE(item.checked());
    item.setChecked(false);
    EXPECT_FALSE(item.checked());
    item.setDisabled(true);
    EXPECT_TRUE(item.disabled());
}

} // namespace
