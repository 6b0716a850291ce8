// Every store operation against a failing disk: each read, write, truncate, sync, rename and unlink
// it makes is failed in turn, and afterwards the file must open and hold exactly the state before
// the operation (when it reported failure) or after it (when it reported success).

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include <unistd.h>

#include "common/gbk.h"
#include "saved/store.h"
#include "tests/cases/store_fault_cases.h"
#include "tests/support/fault_injection.h"
#include "tests/support/store_fixture.h"

using namespace kuvona;
using namespace kuvona::test;

class TestStoreFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void cleanup()
    {
        closeStore();
        store_io::setFileOps(nullptr);
    }

    void everyFaultPoint_data();
    void everyFaultPoint();
    void templateCreation_data();
    void templateCreation();

private:
    std::string path() const { return m_dir.filePath("Danhao.edb").toStdString(); }
    QStringList leftovers() const
    {
        QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
        names.removeAll("Danhao.edb");
        return names;
    }
    QTemporaryDir m_dir;
};

void TestStoreFaults::everyFaultPoint_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("mode");
    const char* modes[] = {"EIO", "ENOSPC", "short write"};
    for (const std::string& op : cases::faultOperations())
        for (auto [kind, mode] : cases::storeFaults())
            QTest::addRow("%s, %s %s", op.c_str(), faultKindName(kind), modes[int(mode)])
                << QString::fromStdString(op) << int(kind) << int(mode);
}

void TestStoreFaults::everyFaultPoint()
{
    QFETCH(QString, operation);
    QFETCH(int, kind);
    QFETCH(int, mode);
    const cases::Scenario s = cases::scenario(operation.toStdString());
    QVERIFY(s.run);
    int points = 0, succeeded = 0;
    for (int failAt = 1;; ++failAt) {
        closeStore();
        writeFile(path(), s.before);
        if (s.opens)
            QVERIFY(openStore(path()));
        bool ok = false;
        bool fired = false;
        {
            FaultInjector faults(FaultKind(kind), failAt, FaultMode(mode));
            ok = s.opens ? s.run() : openStore(path());
            fired = faults.fired();
        }
        closeStore();
        const QString where = QString("fault at %1 %2 call %3 (reported %4)")
                                  .arg(operation)
                                  .arg(faultKindName(FaultKind(kind)))
                                  .arg(failAt)
                                  .arg(ok ? "success" : "failure");
        // The next open, with a working disk, rolls back or repairs whatever the fault left.
        QVERIFY2(openStore(path()), qPrintable(where + ": the file does not open"));
        closeStore();
        const std::string now = readFile(path());
        if (ok || !s.opens)
            QVERIFY2(now == s.after, qPrintable(where + ": the file is not in the state after it"));
        else
            QVERIFY2(now == s.before, qPrintable(where + ": the file is not in the state before it"));
        QVERIFY2(leftovers().isEmpty(), qPrintable(where + ": left " + leftovers().join(", ")));
        if (!fired) {
            QVERIFY2(ok, qPrintable(where + ": failed without a fault"));
            break;
        }
        ++points;
        succeeded += ok;
    }
    qInfo("%s: %d %s fault points, %d of them reported success", qPrintable(operation), points,
          faultKindName(FaultKind(kind)), succeeded);
}

void TestStoreFaults::templateCreation_data()
{
    QTest::addColumn<bool>("emptyFileThere");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("mode");
    for (bool empty : {false, true})
        for (auto kind : {FaultKind::Write, FaultKind::Sync, FaultKind::Rename})
            QTest::addRow("%s, %s", empty ? "empty file" : "missing", faultKindName(kind))
                << empty << int(kind) << int(FaultMode::DiskFull);
    QTest::addRow("missing, short write") << false << int(FaultKind::Write) << int(FaultMode::ShortWrite);
}

void TestStoreFaults::templateCreation()
{
    QFETCH(bool, emptyFileThere);
    QFETCH(int, kind);
    QFETCH(int, mode);
    for (int failAt = 1;; ++failAt) {
        ::unlink(path().c_str());
        if (emptyFileThere)
            writeFile(path(), "");
        bool ok = false, fired = false;
        {
            FaultInjector faults(FaultKind(kind), failAt, FaultMode(mode));
            ok = createStoreIfMissing(path());
            fired = faults.fired();
        }
        const QString where = QString("fault at call %1").arg(failAt);
        QVERIFY2(leftovers().isEmpty(), qPrintable(where + ": left " + leftovers().join(", ")));
        if (ok) {
            QCOMPARE(readFile(path()), templateBytes());
        } else {
            // Never part of the template: the file is as it was.
            QCOMPARE(fileSize(path()), emptyFileThere ? 0LL : -1LL);
        }
        if (!fired) {
            QVERIFY(ok);
            break;
        }
    }
}

QTEST_GUILESS_MAIN(TestStoreFaults)
#include "tst_store_faults.moc"
