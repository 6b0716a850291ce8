// The 查询服务设置 dialog: what it writes to service.ini, that the key never comes back on screen,
// and its 测试 against the reference service.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/service_window.h"
#include "common/gbk.h"
#include "platform/message_box.h"
#include "platform/program_dir.h"
#include "platform/ui_text.h"
#include "platform/worker.h"
#include "settings/service_settings.h"
#include "tests/support/bytes.h"
#include "tests/support/local_service.h"

using namespace kuvona;
using kuvona::test::ui;

namespace {

constexpr const char* kKey = "K-very-secret-42";

// Every text the window shows or holds in a widget, for looking for the key.
QStringList shownTexts(const QWidget& window)
{
    QStringList texts;
    for (auto* edit : window.findChildren<QLineEdit*>())
        texts << edit->text() << edit->displayText() << edit->placeholderText();
    for (auto* label : window.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

} // namespace

class TestServiceWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void savesPrivatelyAndNeverShowsTheKey();
    void narrowsAnExistingFile();
    void keyNeverInAFileOthersCanOpen();
    void keyedServiceNeedsAKey();
    void check_data();
    void check();
    void partialPhoneTail_data();
    void partialPhoneTail();
    void builtInKeepsTheAccount_data();
    void builtInKeepsTheAccount();
    void keyStaysWithItsService_data();
    void keyStaysWithItsService();
    void checkAnswerCanBeDismissed();

private:
    void choose(ServiceWindow& window, const char* providerKey);
    QString path() const { return m_dir.filePath("service.ini"); }

    test::LocalService m_service;
    QTemporaryDir m_dir;
};

void TestServiceWindow::initTestCase()
{
    QVERIFY2(m_service.start({"--customer", "C1", "--key", kKey}), qPrintable(m_service.error()));
    qputenv("KUVONA_QUERY_HOST", QByteArray::fromStdString(m_service.hostAndPort()));
}

void TestServiceWindow::init()
{
    setProgramDirectory(m_dir.path().toStdString());
    messageBoxSeam::clear();
    messageBoxSeam::setAutoAnswer(true);
}

void TestServiceWindow::cleanup()
{
    terminateAllWorkers();
    QFile::remove(path());
}

void TestServiceWindow::choose(ServiceWindow& window, const char* providerKey)
{
    auto* provider = window.findChild<QComboBox*>(ui("服务"));
    provider->setCurrentIndex(provider->findData(QString::fromLatin1(providerKey)));
}

void TestServiceWindow::savesPrivatelyAndNeverShowsTheKey()
{
    {
        ServiceWindow window;
        window.show();
        choose(window, "kdniao");
        auto* key = window.findChild<QLineEdit*>(ui("密钥"));
        QCOMPARE(key->echoMode(), QLineEdit::Password);
        QTest::keyClicks(window.findChild<QLineEdit*>(ui("客户编号")), "1234567");
        QTest::keyClicks(key, kKey);
        QTest::keyClicks(window.findChild<QLineEdit*>(ui("手机后四位")), "98765"); // a fifth digit is refused
        QVERIFY(key->displayText() != QString::fromLatin1(kKey));                  // typed blind
        QTest::mouseClick(window.findChild<QPushButton*>(ui("确定")), Qt::LeftButton);
        QCOMPARE(window.result(), int(QDialog::Accepted));
    }
    struct stat st = {};
    QCOMPARE(::stat(path().toLocal8Bit().constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    const ServiceSettings saved = readServiceSettings(path().toStdString());
    QCOMPARE(QString::fromStdString(saved.provider), QString("kdniao"));
    QCOMPARE(QString::fromStdString(saved.customer), QString("1234567"));
    QCOMPARE(QString::fromStdString(saved.key), QString::fromLatin1(kKey));
    QCOMPARE(QString::fromStdString(saved.phone), QString("9876"));

    // Opened again: the key is said to be there but is nowhere in the window, and an empty key box
    // keeps it.
    ServiceWindow again;
    again.show();
    QVERIFY(!shownTexts(again).join('\n').contains(kKey));
    QVERIFY(!again.findChild<QLineEdit*>(ui("密钥"))->placeholderText().isEmpty());
    QTest::mouseClick(again.findChild<QPushButton*>(ui("确定")), Qt::LeftButton);
    QCOMPARE(QString::fromStdString(readServiceSettings(path().toStdString()).key),
             QString::fromLatin1(kKey));
}

void TestServiceWindow::narrowsAnExistingFile()
{
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Service]\r\nProvider=ickd\r\n");
    file.close();
    QVERIFY(::chmod(path().toLocal8Bit().constData(), 0644) == 0);
    QVERIFY(writeServiceSettings(path().toStdString(), {"17track", "", kKey, ""}));
    struct stat st = {};
    QCOMPARE(::stat(path().toLocal8Bit().constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
}

// service.ini is rewritten through a temporary file. Were that file made with the usual mode first
// and narrowed after the key is in it, another user could open it in between and keep reading.
void TestServiceWindow::keyNeverInAFileOthersCanOpen()
{
    // Notes of the user's own make each rewrite long enough for its temporary to be seen.
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Service]\r\nProvider=ickd\r\n[Notes]\r\n");
    for (int i = 0; i < 14000; ++i)
        file.write("; a note of the user's own, kept as it is by every rewrite\r\n");
    file.close();
    QVERIFY(::chmod(path().toLocal8Bit().constData(), 0600) == 0);
    const mode_t oldMask = ::umask(022);

    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    QVERIFY(watch >= 0);
    QVERIFY(::inotify_add_watch(watch, m_dir.path().toLocal8Bit().constData(), IN_CREATE) >= 0);
    std::atomic<bool> written{false};
    std::vector<mode_t> modes; // of each temporary, as soon as it was there
    std::thread watcher([&] {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd p{watch, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                if (written.load())
                    return;
                continue;
            }
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                struct stat st = {};
                if (event->len > 0 &&
                    ::stat((m_dir.path() + "/" + event->name).toLocal8Bit().constData(), &st) == 0)
                    modes.push_back(st.st_mode);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    });
    const bool ok = writeServiceSettings(path().toStdString(), {"17track", "", kKey, ""});
    written = true;
    watcher.join();
    ::close(watch);
    ::umask(oldMask);
    QVERIFY(ok);
    QVERIFY(!modes.empty());
    for (mode_t mode : modes)
        QCOMPARE(mode & 0077, mode_t(0));
    QCOMPARE(QString::fromStdString(readServiceSettings(path().toStdString()).key),
             QString::fromLatin1(kKey));
}

void TestServiceWindow::keyedServiceNeedsAKey()
{
    ServiceWindow window;
    window.show();
    choose(window, "kuaidi100");
    QTest::mouseClick(window.findChild<QPushButton*>(ui("确定")), Qt::LeftButton);
    QCOMPARE(messageBoxSeam::shown().size(), std::size_t(1));
    QCOMPARE(messageBoxSeam::shown()[0].text, gbk("请输入快递100的密钥。"));
    QVERIFY(window.result() != QDialog::Accepted);
    QVERIFY(!QFile::exists(path()));
}

void TestServiceWindow::check_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("answer");
    // clang-format off
    QTest::newRow("built-in")      << "ickd"      << ""    << ui("测试成功：爱查快递（内置）回答了 6 条物流信息。");
    QTest::newRow("kuaidi100")     << "kuaidi100" << kKey  << ui("测试成功：快递100回答了 3 条物流信息。");
    QTest::newRow("kdniao")        << "kdniao"    << kKey  << ui("测试成功：快递鸟回答了 3 条物流信息。");
    QTest::newRow("17track")       << "17track"   << kKey  << ui("测试成功：17TRACK回答了 2 条物流信息。");
    QTest::newRow("kuaidi100 bad") << "kuaidi100" << "bad" << ui("快递100拒绝了查询：客户编号或密钥不对。");
    QTest::newRow("17track bad")   << "17track"   << "bad" << ui("17TRACK拒绝了查询：密钥不对。");
    // clang-format on
}

void TestServiceWindow::check()
{
    QFETCH(QString, provider);
    QFETCH(QString, key);
    QFETCH(QString, answer);
    ServiceWindow window;
    window.show();
    choose(window, provider.toLatin1().constData());
    QTest::keyClicks(window.findChild<QLineEdit*>(ui("客户编号")), "C1");
    QTest::keyClicks(window.findChild<QLineEdit*>(ui("密钥")), key);
    auto* button = window.findChild<QPushButton*>(ui("测试"));
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(messageBoxSeam::shown().size(), std::size_t(1), 20000);
    const auto box = messageBoxSeam::shown()[0];
    QCOMPARE(box.title, gbk("查询服务测试"));
    QVERIFY2(toQString(box.text).startsWith(answer), qPrintable(toQString(box.text)));
    QVERIFY(button->isEnabled());
    QVERIFY(!QFile::exists(path())); // a check saves nothing
}

void TestServiceWindow::partialPhoneTail_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<bool>("refused");
    // clang-format off
    QTest::newRow("save, two digits")   << ui("确定") << "12"   << true;
    QTest::newRow("check, three digits") << ui("测试") << "123"  << true;
    QTest::newRow("save, four digits")  << ui("确定") << "1234" << false;
    QTest::newRow("save, none")         << ui("确定") << ""     << false;
    // clang-format on
}

void TestServiceWindow::partialPhoneTail()
{
    QFETCH(QString, button);
    QFETCH(QString, phone);
    QFETCH(bool, refused);
    const qsizetype headsBefore = m_service.requestHeads().size();
    ServiceWindow window;
    window.show();
    choose(window, "kuaidi100");
    QTest::keyClicks(window.findChild<QLineEdit*>(ui("客户编号")), "C1");
    QTest::keyClicks(window.findChild<QLineEdit*>(ui("密钥")), kKey);
    QTest::keyClicks(window.findChild<QLineEdit*>(ui("手机后四位")), phone);
    QTest::mouseClick(window.findChild<QPushButton*>(button), Qt::LeftButton);
    if (refused) {
        QCOMPARE(messageBoxSeam::shown().size(), std::size_t(1));
        QCOMPARE(toQString(messageBoxSeam::shown()[0].text), ui("手机后四位请填满 4 位数字，或者留空。"));
        QTest::qWait(200); // a check would have asked the service by now
        QCOMPARE(m_service.requestHeads().size(), headsBefore);
        QVERIFY(window.result() != QDialog::Accepted);
        QVERIFY(!QFile::exists(path()));
    } else {
        QVERIFY(messageBoxSeam::shown().empty());
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QCOMPARE(QString::fromStdString(readServiceSettings(path().toStdString()).phone), phone);
    }
}

// A user who goes back to the built-in service for a while finds the keyed service's account where
// it was on the way back.
void TestServiceWindow::builtInKeepsTheAccount_data()
{
    QTest::addColumn<QString>("provider");
    // clang-format off
    QTest::newRow("kuaidi100") << "kuaidi100";
    QTest::newRow("kdniao")    << "kdniao";
    // clang-format on
}

void TestServiceWindow::builtInKeepsTheAccount()
{
    QFETCH(QString, provider);
    QVERIFY(writeServiceSettings(path().toStdString(), {provider.toStdString(), "C1", kKey, "1234"}));
    {
        ServiceWindow window;
        window.show();
        choose(window, "ickd");
        QTest::mouseClick(window.findChild<QPushButton*>(ui("确定")), Qt::LeftButton);
        QCOMPARE(window.result(), int(QDialog::Accepted));
    }
    ServiceSettings saved = readServiceSettings(path().toStdString());
    QCOMPARE(QString::fromStdString(saved.provider), QString("ickd"));
    QCOMPARE(QString::fromStdString(saved.key), QString::fromLatin1(kKey));
    QCOMPARE(QString::fromStdString(saved.phone), QString("1234"));

    ServiceWindow again;
    again.show();
    choose(again, provider.toLatin1().constData());
    QCOMPARE(again.findChild<QLineEdit*>(ui("客户编号"))->text(), QString("C1"));
    QCOMPARE(again.findChild<QLineEdit*>(ui("手机后四位"))->text(), QString("1234"));
    QTest::keyClicks(again.findChild<QLineEdit*>(ui("密钥")), kKey);
    QTest::mouseClick(again.findChild<QPushButton*>(ui("确定")), Qt::LeftButton);
    QCOMPARE(again.result(), int(QDialog::Accepted));
    saved = readServiceSettings(path().toStdString());
    QCOMPARE(QString::fromStdString(saved.provider), provider);
    QCOMPARE(QString::fromStdString(saved.customer), QString("C1"));
}

// service.ini holds one key, the saved service's. Choosing another service in the dialog must not
// hand that key to the other company: 17TRACK would even receive it in clear in a header.
void TestServiceWindow::keyStaysWithItsService_data()
{
    QTest::addColumn<QStringList>("chosen"); // the services chosen in turn
    QTest::addColumn<QString>("customer");   // the account box after the last choice
    QTest::addColumn<bool>("keySaid");       // whether the key box says a key is saved
    QTest::addColumn<QString>("answer");     // the start of 测试's answer
    // clang-format off
    QTest::newRow("to kdniao")          << QStringList{"kdniao"}               << ""   << false << ui("快递鸟拒绝了查询");
    QTest::newRow("to 17track")         << QStringList{"17track"}              << ""   << false << ui("17TRACK拒绝了查询");
    QTest::newRow("to 17track and back") << QStringList{"17track", "kuaidi100"} << "C1" << true  << ui("测试成功：快递100");
    // clang-format on
}

void TestServiceWindow::keyStaysWithItsService()
{
    QFETCH(QStringList, chosen);
    QFETCH(QString, customer);
    QFETCH(bool, keySaid);
    QFETCH(QString, answer);
    QVERIFY(writeServiceSettings(path().toStdString(), {"kuaidi100", "C1", kKey, ""}));
    const qsizetype headsBefore = m_service.requestHeads().size();
    ServiceWindow window;
    window.show();
    for (const QString& provider : chosen)
        choose(window, provider.toLatin1().constData());
    QCOMPARE(window.findChild<QLineEdit*>(ui("客户编号"))->text(), customer);
    QCOMPARE(!window.findChild<QLineEdit*>(ui("密钥"))->placeholderText().isEmpty(), keySaid);

    QTest::mouseClick(window.findChild<QPushButton*>(ui("测试")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(messageBoxSeam::shown().size(), std::size_t(1), 20000);
    const QString text = toQString(messageBoxSeam::shown()[0].text);
    QVERIFY2(text.startsWith(answer), qPrintable(text));
    const QByteArrayList heads = m_service.requestHeads();
    QVERIFY(heads.size() > headsBefore);
    for (const QByteArray& head : heads.mid(headsBefore))
        QVERIFY2(!head.contains(kKey), head.constData());

    // Saved without a key typed: a keyed service other than the saved one asks for its own key.
    messageBoxSeam::clear();
    messageBoxSeam::setAutoAnswer(true);
    QTest::mouseClick(window.findChild<QPushButton*>(ui("确定")), Qt::LeftButton);
    QCOMPARE(window.result() == QDialog::Accepted, keySaid);
    const ServiceSettings saved = readServiceSettings(path().toStdString());
    QCOMPARE(QString::fromStdString(saved.provider), keySaid ? chosen.last() : QString("kuaidi100"));
    QCOMPARE(QString::fromStdString(saved.key), QString::fromLatin1(kKey));
}

// The answer of 测试 comes while the dialog is modal; the user must be able to read it and close it
// with a click, without closing the dialog.
void TestServiceWindow::checkAnswerCanBeDismissed()
{
    messageBoxSeam::clear(); // real boxes
    QPointer<ServiceWindow> dialog;
    QPointer<QMessageBox> box;
    QString answer;
    bool dismissed = false;
    int step = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    // Driven by a timer: the dialog and the box each run their own modal loop.
    QTimer driver;
    driver.setInterval(20);
    connect(&driver, &QTimer::timeout, this, [&] {
        const bool late = elapsed.elapsed() > 20000;
        if (step == 0 && (dialog = qobject_cast<ServiceWindow*>(QApplication::activeModalWidget()))) {
            choose(*dialog, "kuaidi100");
            QTest::keyClicks(dialog->findChild<QLineEdit*>(ui("客户编号")), "C1");
            QTest::keyClicks(dialog->findChild<QLineEdit*>(ui("密钥")), kKey);
            QTest::mouseClick(dialog->findChild<QPushButton*>(ui("测试")), Qt::LeftButton);
            step = 1;
        } else if (step == 1) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                    box = b;
            if (box) {
                answer = box->text();
                // At the window, as the platform delivers a click: a window that a modal one
                // blocks never sees it.
                QAbstractButton* ok = box->button(QMessageBox::Ok);
                QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {},
                                  ok->mapTo(box, ok->rect().center()));
                elapsed.restart();
                step = 2;
            }
        } else if (step == 2 && (!box || !box->isVisible() || elapsed.elapsed() > 2000)) {
            dismissed = !box || !box->isVisible();
            // The dialog stays open behind its answer.
            step = dialog && dialog->isVisible() ? 3 : 4;
        }
        if (step >= 3 || late) {
            if (box && box->isVisible())
                box->reject();
            if (dialog)
                dialog->reject();
            driver.stop();
        }
    });
    driver.start();
    showServiceWindow(nullptr);
    QVERIFY2(answer.startsWith(ui("测试成功：快递100")), qPrintable(answer));
    QVERIFY(dismissed);
    QCOMPARE(step, 3);
    QVERIFY(!QFile::exists(path()));
}

QTEST_MAIN(TestServiceWindow)
#include "tst_service_window.moc"
