#pragma once

// The controls of platform/controls.h on Win32's own controls: EDIT, BUTTON, LISTBOX (the check
// list), SysListView32 in report style, menus and windows. Each wraps a window it does not own.
// Texts cross to the wide controls with code page 936 named explicitly.

#include <windows.h>

#include "platform/controls.h"

namespace kuvona {

// What every control window does the same way: enabled or disabled.
template <typename Interface> class Win32Control : public Interface
{
public:
    explicit Win32Control(HWND window) : m_window(window) {}
    bool disabled() const override { return !IsWindowEnabled(m_window); }
    void setDisabled(bool disabled) override { EnableWindow(m_window, !disabled); }

protected:
    HWND m_window;
};

class Win32CaptionControl : public Win32Control<CaptionControl>
{
public:
    using Win32Control::Win32Control;
    std::string caption() const override;
    void setCaption(const std::string& text) override;
};

class Win32EditBox : public Win32Control<EditBox>
{
public:
    using Win32Control::Win32Control;
    std::string content() const override;
    void setContent(const std::string& text) override;
};

class Win32PushButton : public Win32Control<PushButton>
{
public:
    using Win32Control::Win32Control;
    int type() const override;
    void setType(int type) override;
};

// A check box: a BUTTON of style BS_CHECKBOX or BS_AUTOCHECKBOX.
class Win32CheckBox : public Win32Control<CheckBox>
{
public:
    using Win32Control::Win32Control;
    bool checked() const override;
    void setChecked(bool checked) override;
};

// A list box whose rows carry their tick as item data. (The drawing of the tick boxes is not here
// yet: the list shows its rows without them.)
class Win32CheckList : public Win32Control<CheckList>
{
public:
    using Win32Control::Win32Control;
    int count() const override;
    int currentSelection() const override;
    void setCurrentSelection(int index) override;
    bool isChecked(int index) const override;
    void setChecked(int index, bool checked) override;
};

class Win32ReportList : public Win32Control<ReportList>
{
public:
    using ReportList::setCellText;
    using Win32Control::Win32Control;
    int rowCount() const override;
    int currentSelection() const override;
    void setCurrentSelection(int row) override;
    void removeAllRows() override;
    int appendRow(const std::string& label) override;
    std::string cellText(int row, int column) const override;
    void setCellText(int row, int column, const ControlText& text) override;

private:
    int columnCount() const;
    bool hasCell(int row, int column) const;
};

// A menu item by its command identifier in the menu bar of `window`.
class Win32MenuItem : public MenuItem
{
public:
    Win32MenuItem(HWND window, UINT command) : m_window(window), m_command(command) {}
    bool checked() const override;
    void setChecked(bool checked) override;
    bool disabled() const override;
    void setDisabled(bool disabled) override;

private:
    HWND m_window;
    UINT m_command;
};

} // namespace kuvona
