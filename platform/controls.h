#pragma once

// The controls the commands read and write, as the program's control table describes them, without
// a toolkit: Qt implements them on Linux (controls_qt.h), Win32's own controls on Windows
// (controls_win.h). Texts are GBK bytes on both.

#include <memory>
#include <string>

namespace kuvona {

// A GBK text already converted to what the controls hold, made on any thread. Converting takes time
// in proportion to the text's length, and a tracking service can send a cell of megabytes: a worker
// converts on its own thread, so that handing the text over costs the user-interface thread little.
// Each build defines what it holds (controls_qt.cpp, controls_win.cpp).
class ControlText
{
public:
    explicit ControlText(const std::string& gbkText);
    ~ControlText();
    ControlText(ControlText&&) noexcept;
    ControlText& operator=(ControlText&&) noexcept;

    struct Converted;
    const Converted& converted() const { return *m_converted; }

private:
    std::unique_ptr<Converted> m_converted;
};

class Control
{
public:
    virtual ~Control() = default;
    // 1 when disabled, else 0; writing 1 disables, 0 enables.
    virtual bool disabled() const = 0;
    virtual void setDisabled(bool disabled) = 0;
};

// A window or a label: its caption.
class CaptionControl : public Control
{
public:
    virtual std::string caption() const = 0;
    virtual void setCaption(const std::string& text) = 0;
};

class EditBox : public Control
{
public:
    virtual std::string content() const = 0;
    virtual void setContent(const std::string& text) = 0;
};

class PushButton : public Control
{
public:
    static constexpr int kNormal = 0;
    static constexpr int kDefault = 1; // the window's default button, the one Enter activates
    virtual int type() const = 0;
    virtual void setType(int type) = 0;
};

class CheckBox : public Control
{
public:
    // 1 when ticked, else 0.
    virtual bool checked() const = 0;
    virtual void setChecked(bool checked) = 0;
};

class CheckList : public Control
{
public:
    virtual int count() const = 0;
    // The highlighted row (not a ticked one), -1 when none. Writing beyond the last row highlights
    // the last row; below -1, none.
    virtual int currentSelection() const = 0;
    virtual void setCurrentSelection(int index) = 0;
    virtual bool isChecked(int index) const = 0;
    virtual void setChecked(int index, bool checked) = 0;
};

class ReportList : public Control
{
public:
    virtual int rowCount() const = 0;
    // The selected row, -1 when none. Writing selects and focuses that row; -1, or a row that is not
    // there, clears the selection.
    virtual int currentSelection() const = 0;
    virtual void setCurrentSelection(int row) = 0;

    virtual void removeAllRows() = 0;
    // Inserts a row after the last one, `label` in column 0; gives its index (the former row count).
    virtual int appendRow(const std::string& label) = 0;
    // Column 0 holds the row's label. The empty text for a cell that is not there.
    virtual std::string cellText(int row, int column) const = 0;
    // Nothing for a cell that is not there.
    virtual void setCellText(int row, int column, const ControlText& text) = 0;
    void setCellText(int row, int column, const std::string& gbkText)
    {
        setCellText(row, column, ControlText(gbkText));
    }
};

class MenuItem : public Control
{
public:
    // The check mark, shown at once when set.
    virtual bool checked() const = 0;
    virtual void setChecked(bool checked) = 0;
};

} // namespace kuvona
