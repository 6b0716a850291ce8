// A stopped worker's HTTP transfer ends at once, whichever routine carries it and whatever the server
// does: a server that accepts the request and never answers must not hold the worker.

#include <QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/cancel.h"
#include "query/http_get.h"
#include "query/http_post.h"
#include "settings/http_request.h"
#include "tests/support/raw_http_server.h"

using namespace kuvona;
using Clock = std::chrono::steady_clock;
using Fetch = std::function<void(const std::string& url)>;
Q_DECLARE_METATYPE(Fetch)

namespace {

// A keyed service's query, sent to the host of `url` as the tests point every service there.
void postToService(const std::string& url)
{
    const std::string host = url.substr(7, url.find('/', 7) - 7);
    qputenv("KUVONA_QUERY_HOST", QByteArray::fromStdString(host));
    postToProvider(ProviderKind::Kuaidi100, HttpCall{"/poll/query.do", {}, "customer=c"});
}

} // namespace

class TestHttpStop : public QObject
{
    Q_OBJECT

private slots:
    void stopEndsTransferWithin50ms_data();
    void stopEndsTransferWithin50ms();
};

void TestHttpStop::stopEndsTransferWithin50ms_data()
{
    QTest::addColumn<Fetch>("fetch");
    // clang-format off
    QTest::newRow("query GET")      << Fetch([](const std::string& url) { httpGetBytes(url); });
    QTest::newRow("update request") << Fetch([](const std::string& url) { httpRequest(url); });
    QTest::newRow("update POST")    << Fetch([](const std::string& url) { httpRequest(url, "POST", std::nullopt, std::nullopt, "a=1"); });
    QTest::newRow("service POST")   << Fetch([](const std::string& url) { postToService(url); });
    // clang-format on
}

void TestHttpStop::stopEndsTransferWithin50ms()
{
    QFETCH(Fetch, fetch);
    test::RawHttpServer server({}, true);
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    Clock::time_point endedAt;
    std::thread worker([&] {
        setThreadCancelFlag(&stop);
        fetch(server.base() + "/never");
        endedAt = Clock::now();
        setThreadCancelFlag(nullptr);
        done = true;
    });
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), std::size_t(1), 5000);
    // Both routines wait far longer than this on a silent server by their own time-outs.
    QTest::qWait(300);
    QVERIFY(!done);
    const Clock::time_point stoppedAt = Clock::now();
    stop = true;
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 5000);
    worker.join();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - stoppedAt).count();
    QVERIFY2(took < 50, qPrintable(QString("the transfer ended %1 ms after the stop").arg(took)));
    qInfo("the transfer ended %lld ms after the stop", static_cast<long long>(took));
}

QTEST_GUILESS_MAIN(TestHttpStop)
#include "tst_http_stop.moc"
