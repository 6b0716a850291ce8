#include "platform/controls_qt.h"

#include "platform/listview.h"
#include "platform/ui_text.h"

namespace kuvona {

struct ControlText::Converted
{
    QString text;
};

ControlText::ControlText(const std::string& gbkText) : m_converted(new Converted{toQString(gbkText)}) {}
ControlText::~ControlText() = default;
ControlText::ControlText(ControlText&&) noexcept = default;
ControlText& ControlText::operator=(ControlText&&) noexcept = default;

std::string QtCaptionControl::caption() const
{
    return fromQString(m_widget->windowTitle());
}

void QtCaptionControl::setCaption(const std::string& text)
{
    m_widget->setWindowTitle(toQString(text));
}

std::string QtEditBox::content() const
{
    return fromQString(m_widget->text());
}

void QtEditBox::setContent(const std::string& text)
{
    m_widget->setText(toQString(text));
}

int QtPushButton::type() const
{
    return m_widget->isDefault() ? kDefault : kNormal;
}

void QtPushButton::setType(int type)
{
    m_widget->setDefault(type == kDefault);
}

bool QtCheckBox::checked() const
{
    return m_widget->isChecked();
}

void QtCheckBox::setChecked(bool checked)
{
    m_widget->setChecked(checked);
}

int QtCheckList::count() const
{
    return m_widget->count();
}

int QtCheckList::currentSelection() const
{
    return m_widget->currentSelection();
}

void QtCheckList::setCurrentSelection(int index)
{
    m_widget->setCurrentSelection(index);
}

bool QtCheckList::isChecked(int index) const
{
    return m_widget->isChecked(index);
}

void QtCheckList::setChecked(int index, bool checked)
{
    m_widget->setChecked(index, checked);
}

int QtReportList::rowCount() const
{
    return m_widget->model()->rowCount();
}

int QtReportList::currentSelection() const
{
    return m_widget->currentSelection();
}

void QtReportList::setCurrentSelection(int row)
{
    m_widget->setCurrentSelection(row);
}

void QtReportList::removeAllRows()
{
    listRemoveAllRows(*m_widget);
}

int QtReportList::appendRow(const std::string& label)
{
    return listAppendRow(*m_widget, label);
}

std::string QtReportList::cellText(int row, int column) const
{
    return listCellText(*m_widget, row, column);
}

void QtReportList::setCellText(int row, int column, const ControlText& text)
{
    m_widget->listModel()->setCell(row, column, text.converted().text);
}

bool QtMenuItem::checked() const
{
    return m_widget->isChecked();
}

void QtMenuItem::setChecked(bool checked)
{
    m_widget->setCheckable(true);
    m_widget->setChecked(checked);
}

} // namespace kuvona
