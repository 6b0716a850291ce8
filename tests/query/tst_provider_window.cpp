// Each keyed tracking service end to end: the real main window, service.ini as the settings dialog
// writes it, and the reference service speaking the service's protocol.

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "common/gbk.h"
#include "platform/check_list_box.h"
#include "platform/listview.h"
#include "platform/message_box.h"
#include "platform/program_dir.h"
#include "platform/report_list_view.h"
#include "platform/ui_text.h"
#include "platform/worker.h"
#include "query/query_command.h"
#include "settings/service_settings.h"
#include "tests/support/bytes.h"
#include "tests/support/local_service.h"
#include "tests/support/query_window.h"

using namespace kuvona;
using kuvona::test::openQueryWindow;
using kuvona::test::QueryWindow;
using kuvona::test::ui;

namespace {

constexpr const char* kCustomer = "C-4711";
constexpr const char* kKey = "K-secret-0815";

} // namespace

class TestProviderWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void queries_data();
    void queries();
    void settingsApplyToTheNextQuery();
    void unreachableService();

private:
    void query(int courier, const QString& number);

    test::LocalService m_service;
    QTemporaryDir m_dir;
    QueryWindow m_ui;
};

void TestProviderWindow::initTestCase()
{
    QVERIFY2(m_service.start({"--customer", kCustomer, "--key", kKey}), qPrintable(m_service.error()));
    qputenv("KUVONA_QUERY_HOST", QByteArray::fromStdString(m_service.hostAndPort()));
}

void TestProviderWindow::init()
{
    QVERIFY(openQueryWindow(m_ui, m_dir.path().toStdString(), [] {}));
}

void TestProviderWindow::cleanup()
{
    terminateAllWorkers();
    delete m_ui.window;
    m_ui.window = nullptr;
    QFile::remove(m_dir.filePath("service.ini"));
}

void TestProviderWindow::query(int courier, const QString& number)
{
    m_ui.number->clear();
    QTest::keyClicks(m_ui.number, number);
    m_ui.carriers->setChecked(courier, true);
    m_ui.carriers->setCurrentSelection(courier);
    QTest::mouseClick(m_ui.button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(m_ui.button->isEnabled(), 20000);
}

void TestProviderWindow::queries_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<int>("courier");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("firstAndLast"); // time of the first row, progress of the last; or none
    QTest::addColumn<QString>("message");          // a part of the one box shown; empty: none

    const QString key = kKey;
    const QStringList noRows;
    const QStringList yuantong{"2024-04-01 09:10:00", ui("【北京市】已签收，感谢使用圆通速递")};
    const QStringList zhongtong{"2024-03-01 08:12:45",
                                ui("【上海市】已签收，签收人：本人，感谢使用中通快递，期待再次为您服务")};
    const QStringList dhl{"2024-04-03 08:00:00+08:00", "Arrived at DHL facility LEIPZIG - GERMANY"};
    const QString noResult = ui("暂时还没有这个单号的物流信息");
    const QString badKey = ui("拒绝了查询：客户编号或密钥不对");
    const QString badToken = ui("拒绝了查询：密钥不对");
    const QString quota = ui("查询额度已用完");
    const QString phone = ui("手机号的后四位");
    const QString other = ui("返回了错误");
    const QString unsupported = ui("你选择的物流公司已经不支持！");
    // clang-format off
    QTest::newRow("k100 rows")             << "kuaidi100" << key   << ""     << 5  << "YT7000000000001" << yuantong  << QString();
    QTest::newRow("k100 rows with phone")  << "kuaidi100" << key   << "1234" << 0  << "368726491023"    << zhongtong << QString();
    QTest::newRow("k100 no phone tail")    << "kuaidi100" << key   << ""     << 0  << "368726491023"    << noRows    << phone;
    QTest::newRow("k100 phone refused")    << "kuaidi100" << key   << "1234" << 5  << "7000000000408"   << noRows    << phone;
    QTest::newRow("k100 not found")        << "kuaidi100" << key   << ""     << 5  << "4444"            << noRows    << noResult;
    QTest::newRow("k100 no result yet")    << "kuaidi100" << key   << ""     << 5  << "7000000000500"   << noRows    << noResult;
    QTest::newRow("k100 bad key")          << "kuaidi100" << "bad" << ""     << 5  << "YT7000000000001" << noRows    << badKey;
    QTest::newRow("k100 quota")            << "kuaidi100" << key   << ""     << 5  << "7000000000601"   << noRows    << quota;
    QTest::newRow("k100 other refusal")    << "kuaidi100" << key   << ""     << 5  << "7000000000502"   << noRows    << other;
    QTest::newRow("k100 unsupported")      << "kuaidi100" << key   << ""     << 12 << "YT7000000000001" << noRows    << unsupported;
    QTest::newRow("kdn rows")              << "kdniao"    << key   << ""     << 5  << "YT7000000000001" << yuantong  << QString();
    QTest::newRow("kdn sf no phone tail")  << "kdniao"    << key   << ""     << 6  << "SF1234567890"    << noRows    << phone;
    QTest::newRow("kdn phone refused")     << "kdniao"    << key   << "1234" << 5  << "7000000000408"   << noRows    << phone;
    QTest::newRow("kdn not found")         << "kdniao"    << key   << ""     << 5  << "4444"            << noRows    << noResult;
    QTest::newRow("kdn bad key")           << "kdniao"    << "bad" << ""     << 5  << "YT7000000000001" << noRows    << badKey;
    QTest::newRow("kdn quota")             << "kdniao"    << key   << ""     << 5  << "7000000000601"   << noRows    << quota;
    QTest::newRow("kdn other refusal")     << "kdniao"    << key   << ""     << 5  << "7000000000502"   << noRows    << other;
    QTest::newRow("kdn unsupported")       << "kdniao"    << key   << ""     << 12 << "YT7000000000001" << noRows    << unsupported;
    QTest::newRow("t17 rows")              << "17track"   << key   << ""     << 13 << "1234567890"      << dhl       << QString();
    QTest::newRow("t17 not found")         << "17track"   << key   << ""     << 13 << "4444"            << noRows    << noResult;
    QTest::newRow("t17 bad key")           << "17track"   << "bad" << ""     << 13 << "1234567890"      << noRows    << badToken;
    QTest::newRow("t17 quota")             << "17track"   << key   << ""     << 14 << "7000000000601"   << noRows    << quota;
    QTest::newRow("t17 other refusal")     << "17track"   << key   << ""     << 14 << "7000000000502"   << noRows    << other;
    QTest::newRow("t17 domestic courier")  << "17track"   << key   << ""     << 5  << "YT7000000000001" << noRows    << unsupported;
    // clang-format on
}

void TestProviderWindow::queries()
{
    QFETCH(QString, provider);
    QFETCH(QString, key);
    QFETCH(QString, phone);
    QFETCH(int, courier);
    QFETCH(QString, number);
    QFETCH(QStringList, firstAndLast);
    QFETCH(QString, message);
    ServiceSettings settings;
    settings.provider = provider.toStdString();
    settings.customer = kCustomer;
    settings.key = key.toStdString();
    settings.phone = phone.toStdString();
    QVERIFY(writeServiceSettings(programFile(kServiceSettingsFile), settings));

    query(courier, number);

    const auto shown = messageBoxSeam::shown();
    if (message.isEmpty()) {
        QVERIFY2(shown.empty(), shown.empty() ? "" : utf8FromGbk(shown[0].text).c_str());
        QVERIFY(listRowCount(*m_ui.progress) > 1);
        QCOMPARE(ui(listCellText(*m_ui.progress, 0, 0).c_str()), QString("1"));
        QCOMPARE(toQString(listCellText(*m_ui.progress, 0, 1)), firstAndLast[0]);
        QCOMPARE(toQString(listCellText(*m_ui.progress, listRowCount(*m_ui.progress) - 1, 2)),
                 firstAndLast[1]);
    } else {
        QCOMPARE(listRowCount(*m_ui.progress), 0); // nothing of an error answer is shown as a row
        QCOMPARE(shown.size(), std::size_t(1));
        QCOMPARE(shown[0].title, gbk("温馨提示"));
        const QString text = toQString(shown[0].text);
        QVERIFY2(text.contains(message), qPrintable(text));
        QVERIFY(!text.contains(kKey));
    }
}

// The settings are read at each query: no restart after a change in the dialog.
void TestProviderWindow::settingsApplyToTheNextQuery()
{
    query(5, "YT7000000000001"); // no service.ini: the built-in service, which knows it too
    QCOMPARE(listRowCount(*m_ui.progress), 3);
    QVERIFY(m_service.lastRequestLines().value(0).startsWith("GET /?id=581720&secret="));

    QVERIFY(writeServiceSettings(programFile(kServiceSettingsFile), {"kuaidi100", kCustomer, kKey, ""}));
    messageBoxSeam::clear();
    messageBoxSeam::setAutoAnswer(true);
    query(5, "YT7000000000001");
    QVERIFY(messageBoxSeam::shown().empty());
    QCOMPARE(listRowCount(*m_ui.progress), 3);
    QCOMPARE(m_service.lastRequestLines().value(0), QByteArray("POST /poll/query.do HTTP/1.1"));
}

// Unlike the built-in service, whose failures show an empty list and nothing more, a keyed service
// that cannot be reached says so.
void TestProviderWindow::unreachableService()
{
    QVERIFY(writeServiceSettings(programFile(kServiceSettingsFile), {"kdniao", kCustomer, kKey, ""}));
    qputenv("KUVONA_QUERY_HOST", "127.0.0.1:1");
    query(5, "YT7000000000001");
    qputenv("KUVONA_QUERY_HOST", QByteArray::fromStdString(m_service.hostAndPort()));
    QCOMPARE(listRowCount(*m_ui.progress), 0);
    QCOMPARE(messageBoxSeam::shown().size(), std::size_t(1));
    QCOMPARE(messageBoxSeam::shown()[0].text, gbk("没有连上快递鸟，请检查网络后再试。"));
}

QTEST_MAIN(TestProviderWindow)
#include "tst_provider_window.moc"
