#include <QAction>
#include <QCheckBox>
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
    void checkBox_data();
    void checkBox();
    void checkListSelection_data();
    void checkListSelection();
    void checkMarks();
    void reportListSelection_data();
    void reportListSelection();
    void reportListRows();
    void reportListCells_data();
    void reportListCells();
    void reportListCellTexts_data();
    void reportListCellTexts();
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

void TestControls::checkBox_data()
{
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("set");
    for (const auto& c : cases::checkBoxCases())
        QTest::newRow(c.name) << c.before << c.set;
}

void TestControls::checkBox()
{
    QFETCH(bool, before);
    QFETCH(bool, set);
    QWidget window;
    QCheckBox widget(&window);
    QtCheckBox box(&widget);
    box.setChecked(before);
    box.setChecked(set);
    QCOMPARE(box.checked(), set);
    // The widget shows it.
    QCOMPARE(widget.isChecked(), set);
    box.setDisabled(true);
    QVERIFY(box.disabled());
    QCOMPARE(box.checked(), set);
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

// Rows come in at the end, numbered from 0 again once the list has been emptied.
void TestControls::reportListRows()
{
    ReportListView view;
    view.listModel()->setColumns({"a", "b"});
    QtReportList list(&view);
    QCOMPARE(list.appendRow("0"), 0);
    QCOMPARE(list.appendRow("1"), 1);
    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(list.cellText(1, 0), std::string("1"));
    QCOMPARE(list.cellText(1, 1), std::string());
    list.removeAllRows();
    QCOMPARE(list.rowCount(), 0);
    QCOMPARE(list.appendRow("x"), 0);
    QCOMPARE(list.cellText(0, 0), std::string("x"));
}

void TestControls::reportListCells_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("there");
    for (const auto& c : cases::reportListCellCases())
        QTest::newRow(c.name) << c.row << c.column << c.there;
}

void TestControls::reportListCells()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, there);
    ReportListView view;
    QStringList titles;
    for (int c = 0; c < cases::kCellColumns; ++c)
        titles << QString::number(c);
    view.listModel()->setColumns(titles);
    QtReportList list(&view);
    for (int r = 0; r < cases::kCellRows; ++r)
        list.appendRow(std::to_string(r));
    list.setCellText(row, column, std::string("new"));
    QCOMPARE(list.cellText(row, column), std::string(there ? "new" : ""));
    // No other cell changed.
    for (int r = 0; r < cases::kCellRows; ++r)
        for (int c = 0; c < cases::kCellColumns; ++c)
            if (r != row || c != column) {
                QCOMPARE(list.cellText(r, c), c == 0 ? std::to_string(r) : std::string());
            }
}

void TestControls::reportListCellTexts_data()
{
    texts_data();
}

// A cell keeps the GBK bytes written to it, given as text or converted ahead of time.
void TestControls::reportListCellTexts()
{
    QFETCH(QString, utf8);
    const std::string text = gbk(utf8.toStdString());
    ReportListView view;
    view.listModel()->setColumns({"a", "b", "c"});
    QtReportList list(&view);
    list.appendRow(text);
    list.setCellText(0, 1, text);
    const ControlText converted(text);
    list.setCellText(0, 2, converted);
    for (int c = 0; c < 3; ++c)
        QCOMPARE(list.cellText(0, c), text);
    // The widget holds the characters themselves.
    QCOMPARE(view.listModel()->cell(0, 2), utf8);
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
