// The saved list's commands on a failing disk: every read, write, truncate, sync, rename and unlink
// a command makes is failed in turn (I/O error, full disk, short write). After each, the file opens
// and holds the records from before the command or those after it, and what the user was told
// matches what the file holds.

#include <QDir>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "platform/check_list_box.h"
#include "platform/ui_text.h"
#include "saved/drag.h"
#include "saved/number_windows.h"
#include "saved/saved_commands.h"
#include "saved/saved_list.h"
#include "saved/sort.h"
#include "saved/store_journal.h"
#include "state/shared_state.h"
#include "tests/saved/saved_window_fixture.h"
#include "tests/support/fault_injection.h"

using namespace kuvona;
using namespace kuvona::test;

namespace {

const std::vector<SavedRecord> kFive = {
    {"R1", "C1", "M1"}, {"R2", "C2", "M2"}, {"R3", "C3", "M3"}, {"R4", "C4", "M4"}, {"R5", "C5", "M5"}};

// The records with their texts and the next serial: what a command may change.
std::string stateOf(const std::string& bytes)
{
    const std::string records = recordList(bytes, true);
    return bytes.size() < 332 ? records : records + " next:" + std::to_string(getInt32(bytes, 20));
}

bool shown(const std::string& text)
{
    for (const auto& box : messageBoxSeam::shown())
        if (box.text == text)
            return true;
    return false;
}

bool anySuccessShown()
{
    for (const auto& box : messageBoxSeam::shown())
        if (box.text.find(gbk("成功")) != std::string::npos)
            return true;
    return false;
}

struct FaultPoint
{
    FaultKind kind;
    FaultMode mode;
};

// Every kind with both errors; writes also as short writes.
std::vector<FaultPoint> faultPoints()
{
    std::vector<FaultPoint> points;
    for (FaultKind kind : {FaultKind::Read, FaultKind::Write, FaultKind::Truncate, FaultKind::Sync,
                           FaultKind::Rename, FaultKind::Unlink}) {
        points.push_back({kind, FaultMode::IoError});
        points.push_back({kind, FaultMode::DiskFull});
        if (kind == FaultKind::Write)
            points.push_back({kind, FaultMode::ShortWrite});
    }
    return points;
}

const char* modeName(FaultMode mode)
{
    return mode == FaultMode::IoError ? "EIO" : mode == FaultMode::DiskFull ? "ENOSPC" : "short write";
}

// "write short write #3": the fault point, for the failure messages.
QString faultPlace(const FaultPoint& point, int n)
{
    return QStringLiteral("%1 %2 #%3").arg(faultKindName(point.kind), modeName(point.mode)).arg(n);
}

} // namespace

class TestCommandFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commandOnFailingDisk_data();
    void commandOnFailingDisk();
    void templateOnFailingDisk();
    void editWindowThatCouldNotRead();
    void longListReloadsWholeOrNotAtAll();
    void longListReloadRollsBackFirst();
};

void TestCommandFaults::initTestCase()
{
    setFatalHandler(throwFatal);
}

void TestCommandFaults::commandOnFailingDisk_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("records"); // the file after the command, when it succeeds
    QTest::addColumn<QString>("success"); // what it says then; empty for nothing
    QTest::addColumn<QString>("failure"); // what it says when the file stays as it was
    // Serials 34..38, next 39. The edit gives R3 the number E, the sort is descending by number, the
    // drag moves R1 to R3's place.
    const QString all = QStringLiteral("34:R1|C1|M1 35:R2|C2|M2 36:R3|C3|M3 37:R4|C4|M4 38:R5|C5|M5");
    // clang-format off
    QTest::newRow("add")        << "add"        << all + QString::fromUtf8(" 39:NEW|中通|MN next:40")
                                << "添加成功！" << "添加失败！";
    QTest::newRow("auto-save")  << "auto-save"  << all + " 39:NEW|%1| next:40"
                                << ""           << "单号保存失败！";
    QTest::newRow("edit")       << "edit"       << "34:R1|C1|M1 35:R2|C2|M2 36:E|C3|M3 37:R4|C4|M4 38:R5|C5|M5 next:39"
                                << "编辑成功！" << "编辑失败！";
    QTest::newRow("delete")     << "delete"     << "34:R1|C1|M1 35:R2|C2|M2 37:R4|C4|M4 38:R5|C5|M5 next:39"
                                << "删除成功！" << "删除失败！";
    QTest::newRow("delete all") << "delete all" << " next:39"
                                << "已全部删除！" << "全部删除失败！";
    QTest::newRow("sort")       << "sort"       << "38:R5|C5|M5 37:R4|C4|M4 36:R3|C3|M3 35:R2|C2|M2 34:R1|C1|M1 next:39"
                                << ""           << "保存排序失败！";
    QTest::newRow("drag")       << "drag"       << "35:R2|C2|M2 36:R3|C3|M3 34:R1|C1|M1 37:R4|C4|M4 38:R5|C5|M5 next:39"
                                << ""           << "保存拖动失败！";
    // clang-format on
}

void TestCommandFaults::commandOnFailingDisk()
{
    QFETCH(QString, command);
    QFETCH(QString, records);
    QFETCH(QString, success);
    QFETCH(QString, failure);
    SavedWindow saved(kFive);
    QVERIFY(saved.ready());
    ReportListView& list = saved.list();
    const std::string original = storeBytes(kFive);
    const std::string before = stateOf(original);
    const MainControls& c = mainControls();
    // The auto-save takes the highlighted courier of the main window.
    const std::string after = fromQString(
        records.contains(QStringLiteral("%1")) ? records.arg(c.carriers->item(0)->text()) : records);
    std::unique_ptr<NumberWindow> window;

    // The file and the window as the user left them, then the command's first steps that do not
    // touch the file.
    const auto prepare = [&] {
        window.reset();
        closeStore();
        writeBytes(saved.storePath(), original);
        reloadSavedList();
        messageBoxSeam::clear();
        messageBoxSeam::setAutoAnswer(true);
        dragState() = DragState{};
        sortState() = SortState{};
        sortState().sortAscending = 1; // the click sorts descending
        listSetCurrentSelection(list, 2);
        if (command == QLatin1String("edit")) {
            editRecordNo = 3;
            window = std::make_unique<EditNumberWindow>(&saved.window());
            window->show();
            window->numberEdit()->setText(QStringLiteral("E"));
        } else if (command == QLatin1String("add")) {
            window = std::make_unique<AddNumberWindow>(&saved.window());
            window->show();
            window->numberEdit()->setText(QStringLiteral("NEW"));
            window->remarkEdit()->setPlainText(QStringLiteral("MN"));
        } else if (command == QLatin1String("auto-save")) {
            c.number->setText(QStringLiteral("NEW"));
            c.carriers->setCurrentSelection(0);
        }
    };
    const auto run = [&] {
        if (window)
            QTest::mouseClick(window->okButton(), Qt::LeftButton);
        else if (command == QLatin1String("auto-save"))
            autoSaveNumber();
        else if (command == QLatin1String("delete"))
            QTest::keyClick(&list, Qt::Key_Delete);
        else if (command == QLatin1String("delete all"))
            runSavedListMenuItem(3);
        else if (command == QLatin1String("sort"))
            clickHeader(list, 0);
        else
            dragRow(list, 0, 2);
    };

    QStringList sweptPoints;
    for (const FaultPoint& point : faultPoints()) {
        int swept = 0;
        for (int n = 1;; ++n) {
            prepare();
            bool fired = false;
            {
                FaultInjector injector(point.kind, n, point.mode);
                run();
                fired = injector.fired();
            }
            const QString where = faultPlace(point, n);
            window.reset();
            closeStore();
            // The file opens again: a journal the failure left is rolled back by the open.
            QVERIFY2(openStore(saved.storePath()), qPrintable(where));
            closeStore();
            QVERIFY2(!QFile::exists(QString::fromStdString(journalPathFor(saved.storePath()))),
                     qPrintable(where));
            const std::string state = stateOf(readBytes(saved.storePath()));
            const bool changed = state == after;
            QVERIFY2(changed || state == before, qPrintable(where + QStringLiteral(": ") + toQString(state)));
            if (changed) {
                QVERIFY2(!shown(fromQString(failure)), qPrintable(where));
                QVERIFY2(success.isEmpty() || shown(fromQString(success)), qPrintable(where));
            } else {
                QVERIFY2(shown(fromQString(failure)), qPrintable(where));
                QVERIFY2(!anySuccessShown(), qPrintable(where));
            }
            if (!fired) {
                QVERIFY2(changed, qPrintable(where));
                break;
            }
            ++swept;
        }
        if (swept > 0)
            sweptPoints << QStringLiteral("%1 %2: %3")
                               .arg(faultKindName(point.kind), modeName(point.mode))
                               .arg(swept);
    }
    qInfo("fault points swept: %s", qPrintable(sweptPoints.join(QStringLiteral(", "))));
}

void TestCommandFaults::templateOnFailingDisk()
{
    // The start-up step writes the empty store: afterwards there is the whole template or nothing,
    // and no temporary file is left behind.
    SavedWindow saved({});
    QVERIFY(saved.ready());
    const QDir dir = QFileInfo(QString::fromStdString(saved.storePath())).dir();
    QStringList sweptPoints;
    // A store that is there but cannot be read at start-up is reported in a box.
    messageBoxSeam::clear();
    messageBoxSeam::setAutoAnswer(true);
    for (const FaultPoint& point : faultPoints()) {
        for (int n = 1;; ++n) {
            QFile::remove(QString::fromStdString(saved.storePath()));
            bool fired = false;
            {
                FaultInjector injector(point.kind, n, point.mode);
                initSavedList();
                fired = injector.fired();
            }
            const QString where = faultPlace(point, n);
            QVERIFY2(dir.entryList(QDir::Files) == QStringList() ||
                         dir.entryList(QDir::Files) == QStringList(QStringLiteral("Danhao.edb")),
                     qPrintable(where + QStringLiteral(": ") + dir.entryList(QDir::Files).join(' ')));
            if (QFile::exists(QString::fromStdString(saved.storePath())))
                QVERIFY2(readBytes(saved.storePath()) == templateBytes(), qPrintable(where));
            else
                QVERIFY2(fired, qPrintable(where));
            QCOMPARE(listRowCount(saved.list()), 0);
            if (!fired) {
                if (n > 1)
                    sweptPoints << QStringLiteral("%1 %2: %3")
                                       .arg(faultKindName(point.kind), modeName(point.mode))
                                       .arg(n - 1);
                break;
            }
        }
    }
    qInfo("fault points swept: %s", qPrintable(sweptPoints.join(QStringLiteral(", "))));
}

void TestCommandFaults::editWindowThatCouldNotRead()
{
    // A read that fails while the edit window fills its boxes: saving the window must not write
    // the empty boxes over the record.
    SavedWindow saved(kFive);
    QVERIFY(saved.ready());
    const std::string original = storeBytes(kFive);
    const std::string edited = "34:R1|C1|M1 35:R2|C2|M2 36:E|C3|M3 37:R4|C4|M4 38:R5|C5|M5 next:39";
    for (int n = 1;; ++n) {
        writeBytes(saved.storePath(), original);
        reloadSavedList();
        messageBoxSeam::clear();
        messageBoxSeam::setAutoAnswer(true);
        editRecordNo = 3;
        bool fired = false;
        std::unique_ptr<EditNumberWindow> window;
        {
            FaultInjector injector(FaultKind::Read, n);
            window = std::make_unique<EditNumberWindow>(&saved.window());
            fired = injector.fired();
        }
        window->show();
        window->numberEdit()->setText(QStringLiteral("E"));
        QTest::mouseClick(window->okButton(), Qt::LeftButton);
        window.reset();
        closeStore();
        const QString where = QStringLiteral("read #%1").arg(n);
        const std::string state = stateOf(readBytes(saved.storePath()));
        if (state == edited) {
            QVERIFY2(shown(gbk("编辑成功！")), qPrintable(where));
        } else {
            QVERIFY2(state == stateOf(original), qPrintable(where + QStringLiteral(": ") + toQString(state)));
            QVERIFY2(shown(gbk("编辑失败！")) && !anySuccessShown(), qPrintable(where));
        }
        if (!fired) {
            QVERIFY2(state == edited, qPrintable(where));
            break;
        }
    }
}

namespace {

// A list long enough that the reload reads the file in several pieces (about 1 MiB each, 7,710
// records of 136 bytes), numbered from `first`.
std::vector<SavedRecord> longList(int count, int first)
{
    std::vector<SavedRecord> records;
    records.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        records.push_back({"N" + std::to_string(first + i), "C", "M"});
    return records;
}

std::string numbersOf(const std::vector<SavedRecord>& records)
{
    std::string joined;
    for (std::size_t i = 0; i < records.size(); ++i)
        joined += (i ? " " : "") + records[i].number;
    return joined;
}

} // namespace

void TestCommandFaults::longListReloadsWholeOrNotAtAll()
{
    // The list shows the rows from before a reload that failed part-way, or all the rows of the file
    // as it is now; never the first pieces of the file alone.
    const std::vector<SavedRecord> before = longList(16000, 0);
    const std::vector<SavedRecord> now = longList(16001, 100000);
    SavedWindow saved(before);
    QVERIFY(saved.ready());
    QCOMPARE(saved.column(0), numbersOf(before));
    // A file whose header cannot be read at all is one the program cannot open: an empty list, as
    // for any unreadable file.
    int openReads = 0;
    {
        FaultInjector counter;
        QVERIFY(openStore(saved.storePath()));
        openReads = counter.calls(FaultKind::Read);
        closeStore();
    }
    for (int n = 1;; ++n) {
        closeStore();
        writeBytes(saved.storePath(), storeBytes(before));
        reloadSavedList();
        writeBytes(saved.storePath(), storeBytes(now));
        bool fired = false;
        {
            FaultInjector injector(FaultKind::Read, n);
            reloadSavedList();
            fired = injector.fired();
        }
        const std::string shownNumbers = saved.column(0);
        const QString where = QStringLiteral("read #%1: %2 rows").arg(n).arg(listRowCount(saved.list()));
        const bool unopened = fired && n <= openReads && shownNumbers.empty();
        QVERIFY2(unopened || shownNumbers == numbersOf(fired ? before : now) ||
                     shownNumbers == numbersOf(now),
                 qPrintable(where));
        if (!fired)
            break;
    }
}

void TestCommandFaults::longListReloadRollsBackFirst()
{
    // Another instance died in the middle of a change of the last records after this one had opened
    // the file (a command that left it open, say): the journal it left is rolled back before the
    // list is read, whichever piece of the file the change lies in.
    const std::vector<SavedRecord> records = longList(16000, 0);
    SavedWindow saved(records);
    QVERIFY(saved.ready());
    QVERIFY(openStore(saved.storePath()));
    const std::string original = storeBytes(records);
    const std::size_t changedFrom = 332 + 136 * 15000;
    store_journal::Journal journal;
    journal.originalLength = std::int64_t(original.size());
    journal.segments.push_back({std::int64_t(changedFrom), original.substr(changedFrom)});
    writeBytes(journalPathFor(saved.storePath()), store_journal::encode(journal));
    std::string torn = original;
    std::fill(torn.begin() + std::ptrdiff_t(changedFrom), torn.end(), 'x');
    writeBytes(saved.storePath(), torn);

    reloadSavedList();
    QCOMPARE(saved.column(0), numbersOf(records));
    QCOMPARE(readBytes(saved.storePath()), original);
    QVERIFY(!QFile::exists(QString::fromStdString(journalPathFor(saved.storePath()))));
}

QTEST_MAIN(TestCommandFaults)
#include "tst_command_faults.moc"
