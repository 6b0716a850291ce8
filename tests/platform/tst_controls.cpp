#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "common/gbk.h"
#include "platform/controls_qt.h"
#include "tests/cases/control_cases.h"

using namespace kuvona;
using namespace kuvona::test;

class TestControls : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void disabledAndDefault();
    void checkListSelection_data();
    void checkListSelection();
    void checkMarks();
    void reportListSelection_data();
    void reportListSelection();
    void menuItem();
};

void TestControls::texts_data()
{
    QTest::addColumn<QString>("utf8");
    for (const auto& c : cases::controlTextCases())
        QTest::newRow(c.name) << QString::fromUtf8(c.text);
}

// An edit box's content and a window's caption keep the GBK bytes written to them.
void TestControls::texts()
{
    QFETCH(QString, utf8);
    const std::string text = gbk(utf8.toStdString());
    QWidget window;
    QLineEdit edit(&window);
    QtEditBox box(&edit);
    box.setContent(text);
    QCOMPARE(box.content(), text);
    // The widget holds the characters themselves.
    QCOMPARE(edit.text(), utf8);
    QtCaptionControl caption(&window);
    caption.setCaption(text);
    QCOMPARE(caption.caption(), text);
}

void TestControls::disabledAndDefault()
{
    QWidget window;
    QPushButton button(&window);
    QtPushButton b(&button);
    QCOMPARE(b.type(), PushButton::kNormal);
    b.setType(PushButton::kDefault);
    QCOMPARE(b.type(), PushButton::kDefault);
    b.setType(PushButton::kNormal);
    QCOMPARE(b.type(), PushButton::kNormal);
    QVERIFY(!b.disabled());
    b.setDisabled(true);
    QVERIFY(b.disabled());
    b.setDisabled(false);
    QVERIFY(!b.disabled());
}

void TestControls::checkListSelection_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("expected");
    for (const auto& c : cases::checkListSelectionCases())
        QTest::newRow(c.name) << c.rows << c.before << c.set << c.expected;
}

void TestControls::checkListSelection()
{
    QFETCH(int, rows);
    QFETCH(int, before);
    QFETCH(int, set);
    QFETCH(int, expected);
    CheckListBox list;
    for (int i = 0; i < rows; ++i)
        list.addCheckItem(QString::number(i));
    QtCheckList c(&list);
    QCOMPARE(c.count(), rows);
    if (before < rows)
        c.setCurrentSelection(before);
    c.setCurrentSelection(set);
    QCOMPARE(c.currentSelection(), expected);
}

void TestControls::checkMarks()
{
    CheckListBox list;
    for (int i = 0; i < 3; ++i)
        list.addCheckItem(QString::number(i));
    QtCheckList c(&list);
    c.setChecked(2, true);
    QVERIFY(c.isChecked(2));
    QVERIFY(!c.isChecked(0));
    QVERIFY(!c.isChecked(5));
    // A tick is not a highlight.
    QCOMPARE(c.currentSelection(), -1);
    c.setChecked(2, false);
    QVERIFY(!c.isChecked(2));
}

void TestControls::reportListSelection_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("expected");
    for (const auto& c : cases::reportListSelectionCases())
        QTest::newRow(c.name) << c.rows << c.before << c.set << c.expected;
}

void TestControls::reportListSelection()
{
    QFETCH(int, rows);
    QFETCH(int, before);
    QFETCH(int, set);
    QFETCH(int, expected);
    ReportListView view;
    view.listModel()->setColumns({"a"});
    for (int i = 0; i < rows; ++i)
        view.listModel()->appendRow(QString::number(i));
    QtReportList list(&view);
    QCOMPARE(list.rowCount(), rows);
    if (before < rows)
        list.setCurrentSelection(before);
    list.setCurrentSelection(set);
    QCOMPARE(list.currentSelection(), expected);
}

void TestControls::menuItem()
{
    QAction action;
    QtMenuItem item(&action);
    QVERIFY(!item.checked());
    item.setChecked(true);
    QVERIFY(item.checked());
    item.setChecked(false);
    QVERIFY(!item.checked());
    item.setDisabled(true);
    QVERIFY(item.disabled());
}

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
