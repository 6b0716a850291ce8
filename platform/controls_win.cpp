#include "platform/controls_win.h"

// After windows.h (in controls_win.h), which it needs.
#include <commctrl.h>

#include "common/wide_text.h"

namespace kuvona {
namespace {

std::string windowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return gbkFromWide(text);
}

void setWindowText(HWND window, const std::string& text)
{
    SetWindowTextW(window, wideFromGbk(text).c_str());
}

} // namespace

struct ControlText::Converted
{
    std::wstring text;
};

ControlText::ControlText(const std::string& gbkText) : m_converted(new Converted{wideFromGbk(gbkText)}) {}
ControlText::~ControlText() = default;
ControlText::ControlText(ControlText&&) noexcept = default;
ControlText& ControlText::operator=(ControlText&&) noexcept = default;

std::string Win32CaptionControl::caption() const
{
    return windowText(m_window);
}

void Win32CaptionControl::setCaption(const std::string& text)
{
    setWindowText(m_window, text);
}

std::string Win32EditBox::content() const
{
    return windowText(m_window);
}

void Win32EditBox::setContent(const std::string& text)
{
    setWindowText(m_window, text);
}

int Win32PushButton::type() const
{
    return (GetWindowLongW(m_window, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? kDefault : kNormal;
}

void Win32PushButton::setType(int type)
{
    // The dialog manager's default button is the one Enter activates; the style draws it so.
    if (type == kDefault)
        SendMessageW(GetParent(m_window), DM_SETDEFID, static_cast<WPARAM>(GetDlgCtrlID(m_window)), 0);
    SendMessageW(m_window, BM_SETSTYLE, type == kDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

bool Win32CheckBox::checked() const
{
    return SendMessageW(m_window, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32CheckBox::setChecked(bool checked)
{
    SendMessageW(m_window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

int Win32CheckList::count() const
{
    return static_cast<int>(SendMessageW(m_window, LB_GETCOUNT, 0, 0));
}

int Win32CheckList::currentSelection() const
{
    const LRESULT at = SendMessageW(m_window, LB_GETCURSEL, 0, 0);
    return at == LB_ERR ? -1 : static_cast<int>(at);
}

void Win32CheckList::setCurrentSelection(int index)
{
    const int n = count();
    const int row = index < 0 || n == 0 ? -1 : (index >= n ? n - 1 : index);
    SendMessageW(m_window, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

bool Win32CheckList::isChecked(int index) const
{
    if (index < 0 || index >= count())
        return false;
    return SendMessageW(m_window, LB_GETITEMDATA, static_cast<WPARAM>(index), 0) != 0;
}

void Win32CheckList::setChecked(int index, bool checked)
{
    if (index < 0 || index >= count())
        return;
    SendMessageW(m_window, LB_SETITEMDATA, static_cast<WPARAM>(index), checked ? 1 : 0);
    InvalidateRect(m_window, nullptr, TRUE);
}

int Win32ReportList::rowCount() const
{
    return static_cast<int>(SendMessageW(m_window, LVM_GETITEMCOUNT, 0, 0));
}

int Win32ReportList::currentSelection() const
{
    return static_cast<int>(SendMessageW(m_window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void Win32ReportList::setCurrentSelection(int row)
{
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = 0;
    SendMessageW(m_window, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    if (row < 0 || row >= rowCount())
        return;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(m_window, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

void Win32ReportList::removeAllRows()
{
    SendMessageW(m_window, LVM_DELETEALLITEMS, 0, 0);
}

int Win32ReportList::appendRow(const std::string& label)
{
    const std::wstring text = wideFromGbk(label);
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = rowCount();
    item.pszText = const_cast<wchar_t*>(text.c_str());
    return static_cast<int>(SendMessageW(m_window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

int Win32ReportList::columnCount() const
{
    const auto header = reinterpret_cast<HWND>(SendMessageW(m_window, LVM_GETHEADER, 0, 0));
    return header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

// The list view answers for rows and columns it does not have as it pleases; the interface promises
// the empty text and no change.
bool Win32ReportList::hasCell(int row, int column) const
{
    return row >= 0 && row < rowCount() && column >= 0 && column < columnCount();
}

std::string Win32ReportList::cellText(int row, int column) const
{
    if (!hasCell(row, column))
        return {};
    // The list view gives no length: the buffer grows until the text leaves room in it.
    std::wstring text(256, L'\0');
    for (;;) {
        LVITEMW item = {};
        item.iSubItem = column;
        item.pszText = text.data();
        item.cchTextMax = static_cast<int>(text.size());
        const auto length = static_cast<std::size_t>(SendMessageW(
            m_window, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
        if (length + 1 < text.size()) {
            text.resize(length);
            return gbkFromWide(text);
        }
        text.resize(text.size() * 2);
    }
}

void Win32ReportList::setCellText(int row, int column, const ControlText& text)
{
    if (!hasCell(row, column))
        return;
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text.converted().text.c_str());
    SendMessageW(m_window, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

bool Win32MenuItem::checked() const
{
    return (GetMenuState(GetMenu(m_window), m_command, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

void Win32MenuItem::setChecked(bool checked)
{
    CheckMenuItem(GetMenu(m_window), m_command, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
    DrawMenuBar(m_window);
}

bool Win32MenuItem::disabled() const
{
    return (GetMenuState(GetMenu(m_window), m_command, MF_BYCOMMAND) & (MF_DISABLED | MF_GRAYED)) != 0;
}

void Win32MenuItem::setDisabled(bool disabled)
{
    EnableMenuItem(GetMenu(m_window), m_command, MF_BYCOMMAND | (disabled ? MF_GRAYED : MF_ENABLED));
    DrawMenuBar(m_window);
}

} // namespace kuvona
