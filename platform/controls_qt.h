#pragma once

// The controls of platform/controls.h on Qt Widgets. Each wraps a widget it does not own.

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "platform/check_list_box.h"
#include "platform/controls.h"
#include "platform/report_list_view.h"

namespace kuvona {

// What every control does the same way: enabled or disabled.
template <typename Interface, typename Widget> class QtControl : public Interface
{
public:
    explicit QtControl(Widget* widget) : m_widget(widget) {}
    bool disabled() const override { return !m_widget->isEnabled(); }
    void setDisabled(bool disabled) override { m_widget->setEnabled(!disabled); }

protected:
    Widget* m_widget;
};

class QtCaptionControl : public QtControl<CaptionControl, QWidget>
{
public:
    using QtControl::QtControl;
    std::string caption() const override;
    void setCaption(const std::string& text) override;
};

class QtEditBox : public QtControl<EditBox, QLineEdit>
{
public:
    using QtControl::QtControl;
    std::string content() const override;
    void setContent(const std::string& text) override;
};

class QtPushButton : public QtControl<PushButton, QPushButton>
{
public:
    using QtControl::QtControl;
    int type() const override;
    void setType(int type) override;
};

class QtCheckBox : public QtControl<CheckBox, QCheckBox>
{
public:
    using QtControl::QtControl;
    bool checked() const override;
    void setChecked(bool checked) override;
};

class QtCheckList : public QtControl<CheckList, CheckListBox>
{
public:
    using QtControl::QtControl;
    int count() const override;
    int currentSelection() const override;
    void setCurrentSelection(int index) override;
    bool isChecked(int index) const override;
    void setChecked(int index, bool checked) override;
};

class QtReportList : public QtControl<ReportList, ReportListView>
{
public:
    using QtControl::QtControl;
    using ReportList::setCellText;
    int rowCount() const override;
    int currentSelection() const override;
    void setCurrentSelection(int row) override;
    void removeAllRows() override;
    int appendRow(const std::string& label) override;
    std::string cellText(int row, int column) const override;
    void setCellText(int row, int column, const ControlText& text) override;
};

class QtMenuItem : public QtControl<MenuItem, QAction>
{
public:
    using QtControl::QtControl;
    bool checked() const override;
    void setChecked(bool checked) override;
};

} // namespace kuvona
