#include "platform/controls_qt.h"

#include "platform/ui_text.h"

namespace kuvona {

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
