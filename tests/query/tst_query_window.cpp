// The query as a user drives it: through the main window, against the reference service.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <limits>

#include "app/main_window.h"
#include "common/gbk.h"
#include "platform/check_list_box.h"
#include "platform/listview.h"
#include "platform/message_box.h"
#include "platform/program_dir.h"
#include "platform/report_list_view.h"
#include "platform/ui_text.h"
#include "platform/worker.h"
#include "query/carrier_table.h"
#include "query/query_command.h"
#include "state/shared_state.h"
#include "tests/support/bytes.h"
#include "tests/support/check_list_box.h"
#include "tests/support/local_service.h"
#include "tests/support/message_boxes.h"
#include "tests/support/query_window.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/ui_stall.h"

using namespace kuvona;
using kuvona::test::openQueryWindow;
using kuvona::test::QueryWindow;
using kuvona::test::ui;

namespace {

// Notes when a widget becomes enabled, on the clock the test reads.
class EnableWatcher : public QObject
{
public:
    EnableWatcher(QWidget& widget, const QElapsedTimer& clock) : QObject(&widget), m_clock(clock)
    {
        widget.installEventFilter(this);
    }
    qint64 enabledAt = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange && static_cast<QWidget*>(watched)->isEnabled())
            enabledAt = m_clock.nsecsElapsed();
        return false;
    }

private:
    const QElapsedTimer& m_clock;
};

} // namespace

class TestQueryWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void mainRoadRowByRow();
    void rowsComeMoreThan50msApart();
    void serviceAnswers_data();
    void serviceAnswers();
    void unsupportedCourier();
    void unreachableServer();
    void numbersReachTheServiceEncoded_data();
    void numbersReachTheServiceEncoded();
    void inputChecks_data();
    void inputChecks();
    void lowestTickedCourierWins();
    void highlightedButUntickedStartsNothing();
    void stopWhileRowsComeIn();
    void stopTakesTheWorkersBoxAway();
    void menuFormDuringQueryThenStop();
    void enterRunsTheQuery();
    void selectCarrierByName_data();
    void selectCarrierByName();
    void courierTickedByTheUser_data();
    void courierTickedByTheUser();
    void hostileAnswersCostNoFreeze_data();
    void hostileAnswersCostNoFreeze();

private:
    void tick(int index, bool highlight = true);
    std::string lastNuSent() const;

    test::LocalService m_service;
    QTemporaryDir m_dir; // the program's directory: Danhao.edb and set.ini go here
    QueryWindow m_ui;
    int m_autoSaves = 0;
};

void TestQueryWindow::initTestCase()
{
    QVERIFY2(m_service.start({"--unsupported", "tnt"}), qPrintable(m_service.error()));
    qputenv("KUVONA_QUERY_HOST", QByteArray::fromStdString(m_service.hostAndPort()));
}

void TestQueryWindow::init()
{
    m_autoSaves = 0;
    // These tests count the auto-save step's calls.
    QVERIFY(openQueryWindow(m_ui, m_dir.path().toStdString(), [this] { ++m_autoSaves; }));
}

void TestQueryWindow::cleanup()
{
    terminateAllWorkers();
    delete m_ui.window;
    m_ui.window = nullptr;
    qputenv("KUVONA_QUERY_HOST", QByteArray::fromStdString(m_service.hostAndPort()));
}

void TestQueryWindow::tick(int index, bool highlight)
{
    m_ui.carriers->setChecked(index, true);
    if (highlight)
        m_ui.carriers->setCurrentSelection(index);
}

std::string TestQueryWindow::lastNuSent() const
{
    const QByteArray requestLine = m_service.lastRequestLines().value(0);
    const qsizetype at = requestLine.indexOf("&nu=");
    return requestLine.mid(at + 4, requestLine.indexOf("&type=html ", at) - at - 4).toStdString();
}

void TestQueryWindow::mainRoadRowByRow()
{
    m_ui.number->setText(QStringLiteral("368726491023"));
    tick(0); // 中通
    QTest::mouseClick(m_ui.button, Qt::LeftButton);
    QVERIFY(!m_ui.button->isEnabled());
    QTRY_VERIFY(listRowCount(*m_ui.progress) >= 1);
    QVERIFY(listRowCount(*m_ui.progress) < 6); // rows come one by one, not all at once
    QTRY_COMPARE(listRowCount(*m_ui.progress), 6);
    QTRY_VERIFY(m_ui.button->isEnabled());
    for (int row = 0; row < 6; ++row) {
        QCOMPARE(listCellText(*m_ui.progress, row, 0), std::to_string(row + 1));
        QVERIFY(!listCellText(*m_ui.progress, row, 1).empty());
        QVERIFY(!listCellText(*m_ui.progress, row, 2).empty());
    }
    QCOMPARE(carrierCode, std::string("zhongtong"));
    QCOMPARE(m_autoSaves, 1);
    QVERIFY(messageBoxSeam::shown().empty());
    const QByteArray requestLine = m_service.lastRequestLines().value(0);
    QCOMPARE(requestLine, QByteArray("GET /?id=581720&secret=7b1e04c9a2d85f36e0c4b97a1d3f2e58&com=zhongtong"
                                     "&nu=368726491023&type=html HTTP/1.0"));
}

void TestQueryWindow::rowsComeMoreThan50msApart()
{
    // A row reaches the list only after the pause that followed the row before it, and the button
    // only after the pause that followed the last row, so a busy machine can stretch these gaps but
    // never shorten them.
    QElapsedTimer clock;
    std::vector<qint64> shownAt;
    QObject receiver;
    connect(m_ui.progress->listModel(), &QAbstractItemModel::rowsInserted, &receiver,
            [&] { shownAt.push_back(clock.nsecsElapsed()); });
    auto* watcher = new EnableWatcher(*m_ui.button, clock);
    m_ui.number->setText(QStringLiteral("368726491023"));
    tick(0); // 中通: 6 rows
    clock.start();
    QTest::mouseClick(m_ui.button, Qt::LeftButton);
    QTRY_VERIFY(m_ui.button->isEnabled());
    QCOMPARE(shownAt.size(), std::size_t(6));
    shownAt.push_back(watcher->enabledAt);
    constexpr qint64 kPauseNs = 50'000'000;
    qint64 shortest = std::numeric_limits<qint64>::max();
    for (std::size_t i = 1; i < shownAt.size(); ++i) {
        const qint64 gap = shownAt[i] - shownAt[i - 1];
        shortest = std::min(shortest, gap);
        const QString what = i < 6
                                 ? QString("row %1 came %2 us after row %3").arg(i + 1).arg(gap / 1000).arg(i)
                                 : QString("the button came back %1 us after the last row").arg(gap / 1000);
        QVERIFY2(gap > kPauseNs, qPrintable(what));
    }
    qInfo("shortest gap after a row: %lld us", shortest / 1000);
}

void TestQueryWindow::serviceAnswers_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("message"); // empty: none

    // clang-format off
    QTest::newRow("unknown number")  << "4444"          << 0 << ui("你输入的运单号码不存在！");
    QTest::newRow("404 not found")   << "9000000000404" << 0 << ui("你输入的运单号码不存在！");
    QTest::newRow("zero byte")       << "9000000000003" << 2 << QString();
    QTest::newRow("capital markers") << "9000000000005" << 1 << QString();
    QTest::newRow("error page")      << "9000000000500" << 0 << QString();
    // clang-format on
}

void TestQueryWindow::serviceAnswers()
{
    QFETCH(QString, number);
    QFETCH(int, rows);
    QFETCH(QString, message);
    m_ui.number->setText(number);
    tick(0);
    QTest::mouseClick(m_ui.button, Qt::LeftButton);
    QTRY_VERIFY(m_ui.button->isEnabled());
    QCOMPARE(listRowCount(*m_ui.progress), rows);
    const auto shown = messageBoxSeam::shown();
    if (message.isEmpty()) {
        QVERIFY(shown.empty());
    } else {
        QCOMPARE(shown.size(), std::size_t(1));
        QCOMPARE(toQString(shown[0].text), message);
        QCOMPARE(shown[0].title, gbk("温馨提示"));
        QCOMPARE(shown[0].kind, 0);
    }
}

void TestQueryWindow::unsupportedCourier()
{
    m_ui.number->setText(QStringLiteral("368726491023"));
    tick(17); // TNT, which the service no longer supports
    QTest::mouseClick(m_ui.button, Qt::LeftButton);
    QTRY_VERIFY(m_ui.button->isEnabled());
    const auto shown = messageBoxSeam::shown();
    QCOMPARE(shown.size(), std::size_t(1));
    QCOMPARE(shown[0].text, gbk("你选择的物流公司已经不支持！"));
    QCOMPARE(listRowCount(*m_ui.progress), 0);
}

void TestQueryWindow::unreachableServer()
{
    qputenv("KUVONA_QUERY_HOST", "127.0.0.1:1");
    listAppendRow(*m_ui.progress, "old");
    m_ui.number->setText(QStringLiteral("368726491023"));
    tick(0);
    QTest::mouseClick(m_ui.button, Qt::LeftButton);
    QTRY_VERIFY(m_ui.button->isEnabled());
    QCOMPARE(listRowCount(*m_ui.progress), 0);
    QVERIFY(messageBoxSeam::shown().empty());
}

void TestQueryWindow::numbersReachTheServiceEncoded_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QByteArray>("sent");

    // clang-format off
    QTest::newRow("ampersand and hash") << ui("12&34#56") << QByteArray("12%2634%2356");
    QTest::newRow("inner blank")        << ui("AB 12")    << QByteArray("AB%2012");
    QTest::newRow("gbk bytes")          << ui("测试123")  << QByteArray("%B2%E2%CA%D4123");
    // clang-format on
}

void TestQueryWindow::numbersReachTheServiceEncoded()
{
    QFETCH(QString, number);
    QFETCH(QByteArray, sent);
    m_ui.number->setText(number);
    tick(0);
    QTest::mouseClick(m_ui.button, Qt::LeftButton);
    QTRY_VERIFY(m_ui.button->isEnabled());
    QCOMPARE(QByteArray::fromStdString(lastNuSent()), sent);
    QCOMPARE(listRowCount(*m_ui.progress), 1); // the service found the whole number
}

void TestQueryWindow::inputChecks_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("highlight");
    QTest::addColumn<QString>("shownNumber");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");

    // clang-format off
    QTest::newRow("empty")             << QString()       << true  << QString()      << ui("请输入欲查询的快递单号！") << ui("提示");
    QTest::newRow("no courier")        << ui(" 12 ")        << false << ui("12")         << ui("请选择欲查询的快递公司！") << ui("提示");
    QTest::newRow("full-width blanks") << ui("　12　")      << false << ui("12")         << ui("请选择欲查询的快递公司！") << ui("提示");
    QTest::newRow("tabs kept")         << ui("\t12 ")       << false << ui("\t12")       << ui("请选择欲查询的快递公司！") << ui("提示");
    QTest::newRow("only blanks")       << ui("  ")          << true  << QString()      << ui("请输入运单号码！")         << ui("温馨提示");
    QTest::newRow("placeholder")       << ui("请输入运单号码") << true << ui("请输入运单号码") << ui("请输入运单号码！")   << ui("温馨提示");
    // clang-format on
}

void TestQueryWindow::inputChecks()
{
    QFETCH(QString, typed);
    QFETCH(bool, highlight);
    QFETCH(QString, shownNumber);
    QFETCH(QString, message);
    QFETCH(QString, title);
    const int requestsBefore = m_service.requestHeads().size();
    m_ui.number->setText(typed);
    tick(0, highlight);
    QTest::mouseClick(m_ui.button, Qt::LeftButton);
    QTRY_VERIFY(m_ui.button->isEnabled());
    QTRY_COMPARE(messageBoxSeam::shown().size(), std::size_t(1));
    QCOMPARE(toQString(messageBoxSeam::shown()[0].text), message);
    QCOMPARE(toQString(messageBoxSeam::shown()[0].title), title);
    QCOMPARE(m_ui.number->text(), shownNumber);
    QCOMPARE(m_service.requestHeads().size(), requestsBefore); // nothing was asked
}

void TestQueryWindow::lowestTickedCourierWins()
{
    m_ui.number->setText(QStringLiteral("368726491023"));
    tick(6);                            // 顺丰, highlighted
    m_ui.carriers->setChecked(2, true); // 申通, ticked too
    QTest::mouseClick(m_ui.button, Qt::LeftButton);
    QTRY_VERIFY(m_ui.button->isEnabled());
    QVERIFY(m_service.lastRequestLines().value(0).contains("&com=shentong&"));
}

void TestQueryWindow::highlightedButUntickedStartsNothing()
{
    const WorkerId before = workerThread;
    const int requestsBefore = m_service.requestHeads().size();
    m_ui.number->setText(QStringLiteral("368726491023"));
    m_ui.carriers->setCurrentSelection(3);
    QTest::mouseClick(m_ui.button, Qt::LeftButton);
    QVERIFY(m_ui.button->isEnabled());
    QCOMPARE(m_autoSaves, 1); // the auto-save step runs before the courier is looked at
    QCOMPARE(workerThread, before);
    QVERIFY(messageBoxSeam::shown().empty());
    QTest::qWait(100);
    QCOMPARE(m_service.requestHeads().size(), requestsBefore);
}

void TestQueryWindow::stopWhileRowsComeIn()
{
    m_ui.number->setText(QStringLiteral("1000000000500"));
    tick(0);
    QTest::mouseClick(m_ui.button, Qt::LeftButton);
    QTRY_VERIFY(listRowCount(*m_ui.progress) >= 3);
    QTest::mouseClick(m_ui.window->findChild<QPushButton*>(ui("停止按钮")), Qt::LeftButton);
    QVERIFY(m_ui.button->isEnabled());
    const int rows = listRowCount(*m_ui.progress);
    QTest::qWait(300);
    QCOMPARE(listRowCount(*m_ui.progress), rows); // no row after the stop, the earlier ones stay
    QVERIFY(m_ui.button->isEnabled());
    // A second stop, and one with nothing running, only enable the button.
    stopQuery();
    QVERIFY(m_ui.button->isEnabled());
}

void TestQueryWindow::stopTakesTheWorkersBoxAway()
{
    messageBoxSeam::clear(); // the user answers this one: a real box
    m_ui.number->setText(QStringLiteral("4444"));
    tick(0);
    QTest::mouseClick(m_ui.button, Qt::LeftButton);
    QTRY_VERIFY(test::visibleMessageBox() != nullptr);
    QVERIFY(m_ui.window->isEnabled()); // the worker's box blocks nothing
    QVERIFY(!m_ui.button->isEnabled());
    stopQuery();
    QTRY_VERIFY(test::visibleMessageBox() == nullptr);
    QVERIFY(m_ui.button->isEnabled());
}

void TestQueryWindow::menuFormDuringQueryThenStop()
{
    m_ui.number->setText(QStringLiteral("1000000000500"));
    tick(0);
    QTest::mouseClick(m_ui.button, Qt::LeftButton);
    QTRY_VERIFY(listRowCount(*m_ui.progress) >= 2);
    const WorkerId first = workerThread;
    m_ui.button->setDefault(false);
    m_ui.window->findChild<QAction*>(ui("actionQuery"))->trigger(); // runs although the button is disabled
    QVERIFY(m_ui.button->isDefault());
    const WorkerId second = workerThread;
    QVERIFY(second != first);
    QTRY_VERIFY(workerRunning(second));
    stopQuery(); // ends the second only
    QVERIFY(!workerRunning(second));
    QVERIFY(workerRunning(first));
    const int rows = listRowCount(*m_ui.progress);
    QTRY_VERIFY(listRowCount(*m_ui.progress) > rows); // the first goes on filling the list
}

void TestQueryWindow::enterRunsTheQuery()
{
    m_ui.number->setFocus();
    tick(0);
    QTest::keyClicks(m_ui.number, QStringLiteral("368726491023"));
    QTest::keyClick(m_ui.number, Qt::Key_Return);
    QVERIFY(!m_ui.button->isEnabled());
    const WorkerId running = workerThread;
    QTest::keyClick(m_ui.number, Qt::Key_Return); // disabled: nothing happens
    QCOMPARE(workerThread, running);
    QTRY_COMPARE(listRowCount(*m_ui.progress), 6);
}

void TestQueryWindow::selectCarrierByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("selected"); // -1: no match

    // clang-format off
    QTest::newRow("顺丰")        << ui("顺丰")  << 6;
    QTest::newRow("last item")   << ui("快捷")  << 20;
    QTest::newRow("latin exact") << ui("FedEx") << 16;
    QTest::newRow("capitals")    << ui("FEDEX") << -1;
    QTest::newRow("lower case")  << ui("fedex") << -1;
    QTest::newRow("with blank")  << ui("顺丰 ") << -1;
    QTest::newRow("empty")       << QString()  << -1;
    // clang-format on
}

void TestQueryWindow::selectCarrierByName()
{
    QFETCH(QString, name);
    QFETCH(int, selected);
    m_ui.carriers->setChecked(2, true);
    m_ui.carriers->setChecked(9, true);
    m_ui.carriers->setCurrentSelection(4);
    QCOMPARE(kuvona::selectCarrierByName(fromQString(name)), selected >= 0);
    for (int i = 0; i < kCarrierCount; ++i) {
        const bool expected = selected >= 0 ? i == selected : (i == 2 || i == 9);
        QCOMPARE(m_ui.carriers->isChecked(i), expected);
    }
    QCOMPARE(m_ui.carriers->currentSelection(), selected >= 0 ? selected : 4);
    if (selected >= 0)
        QCOMPARE(firstTickedCarrier()->index, selected);
}

void TestQueryWindow::courierTickedByTheUser_data()
{
    QTest::addColumn<bool>("mouse"); // else Tab and Space
    QTest::addColumn<QByteArray>("code");

    // clang-format off
    QTest::newRow("click on 顺丰's check box") << true  << QByteArray("shunfeng");
    QTest::newRow("Tab, then Space")           << false << QByteArray("zhongtong");
    // clang-format on
}

void TestQueryWindow::courierTickedByTheUser()
{
    QFETCH(bool, mouse);
    QFETCH(QByteArray, code);
    QCOMPARE(QApplication::focusWidget(), m_ui.number);
    QTest::keyClicks(m_ui.number, QStringLiteral("368726491023"));
    if (mouse) {
        QTest::mouseClick(m_ui.carriers->viewport(), Qt::LeftButton, {},
                          test::checkBoxCentre(*m_ui.carriers, 6));
    } else {
        QTest::keyClick(m_ui.number, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), m_ui.carriers);
        QTest::keyClick(m_ui.carriers, Qt::Key_Space);
    }
    QCOMPARE(QApplication::focusWidget(), m_ui.carriers);
    QVERIFY(m_ui.carriers->isChecked(mouse ? 6 : 0));
    QTest::keyClick(m_ui.carriers, Qt::Key_Return);
    QVERIFY(messageBoxSeam::shown().empty()); // neither the number nor the courier is missing
    QVERIFY(!m_ui.button->isEnabled());       // the query runs
    QTRY_VERIFY(m_ui.button->isEnabled());
    QVERIFY(m_service.lastRequestLines().value(0).contains("&com=" + code + "&"));
}

void TestQueryWindow::hostileAnswersCostNoFreeze_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("firstCellSize");
    // The body is cut at 8 MiB, which leaves 877721 end markers of the second answer.
    // clang-format off
    QTest::newRow("one 7 MiB cell")               << test::q(test::oneHugeCell(7 << 20)) << (7 << 20);
    QTest::newRow("a million starts, then ends")  << test::q(test::startsThenEnds(1000000)) << 3999996;
    // clang-format on
}

// However large a cell, the list keeps it whole but lays out only its start, and neither the row
// that brings it nor the rows after it hold the user-interface thread for long.
void TestQueryWindow::hostileAnswersCostNoFreeze()
{
    QFETCH(QByteArray, body);
    QFETCH(int, firstCellSize);
    test::RawHttpServer server({test::RawHttpServer::response(test::s(body))});
    QVERIFY(server.port() > 0);
    qputenv("KUVONA_QUERY_HOST", "127.0.0.1:" + QByteArray::number(server.port()));
    m_ui.number->setText(ui("1"));
    tick(0);
    test::StallMeter meter;
    meter.start();
    QTest::mouseClick(m_ui.button, Qt::LeftButton);
    // The first answer makes one row, the second far more than are waited for.
    QTRY_VERIFY_WITH_TIMEOUT(m_ui.button->isEnabled() || listRowCount(*m_ui.progress) >= 5, 30000);
    meter.stop();
    QTest::mouseClick(m_ui.window->findChild<QPushButton*>(ui("停止按钮")), Qt::LeftButton);

    qInfo("longest stall of the user-interface thread: %.1f ms, of which it was busy %.1f ms",
          meter.longestMs(), meter.longestBusyMs());
    // Generous for a sanitizer build; a frame is 16 ms. The thread's own busy time is checked, not
    // the wall-clock gap, which on a loaded machine also holds the wait for a processor.
    QVERIFY2(meter.longestBusyMs() < 100, qPrintable(QString::number(meter.longestBusyMs()) + " ms"));
    const ReportListModel* model = m_ui.progress->listModel();
    QCOMPARE(model->cell(0, 1).size(), firstCellSize);
    const QString shown = model->data(model->index(0, 1), Qt::DisplayRole).toString();
    QCOMPARE(shown.size(), kCellShownLimit + 1);
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QCOMPARE(model->data(model->index(0, 1), Qt::ToolTipRole).toString().size(), kCellTooltipLimit + 1);
    QCOMPARE(model->data(model->index(0, 2), Qt::DisplayRole).toString(), model->cell(0, 2));
}

QTEST_MAIN(TestQueryWindow)
#include "tst_query_window.moc"
