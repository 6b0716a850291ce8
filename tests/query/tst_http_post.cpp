// The keyed services' POST: where it goes, what it sends, and the bounds on what it takes back.

#include <QTest>

#include "query/http_get.h"
#include "query/http_post.h"
#include "tests/support/raw_http_server.h"

using namespace kuvona;

class TestHttpPost : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv("KUVONA_QUERY_HOST"); }
    void realHostsOverHttps_data();
    void realHostsOverHttps();
    void testHostOverPlainHttp();
    void refusedTestHostSendsNothing();
    void requestAsSent();
    void bodyCap_data();
    void bodyCap();
};

void TestHttpPost::realHostsOverHttps_data()
{
    QTest::addColumn<int>("provider");
    QTest::addColumn<QString>("base");
    // clang-format off
    QTest::newRow("kuaidi100") << int(ProviderKind::Kuaidi100) << "https://poll.kuaidi100.com";
    QTest::newRow("kdniao")    << int(ProviderKind::Kdniao)    << "https://api.kdniao.com";
    QTest::newRow("17track")   << int(ProviderKind::Track17)   << "https://api.17track.net";
    // clang-format on
}

void TestHttpPost::realHostsOverHttps()
{
    QFETCH(int, provider);
    QFETCH(QString, base);
    qunsetenv("KUVONA_QUERY_HOST");
    QCOMPARE(QString::fromStdString(providerBaseUrl(ProviderKind(provider))), base);
}

void TestHttpPost::testHostOverPlainHttp()
{
    qputenv("KUVONA_QUERY_HOST", "127.0.0.1:8123");
    QCOMPARE(QString::fromStdString(providerBaseUrl(ProviderKind::Kdniao)), QString("http://127.0.0.1:8123"));
}

void TestHttpPost::refusedTestHostSendsNothing()
{
    qputenv("KUVONA_QUERY_HOST", "127.0.0.1/path");
    QVERIFY(providerBaseUrl(ProviderKind::Kuaidi100).empty());
    QVERIFY(!postToProvider(ProviderKind::Kuaidi100, HttpCall{"/poll/query.do", {}, "a=1"}).answered);
}

void TestHttpPost::requestAsSent()
{
    test::RawHttpServer server({test::RawHttpServer::response("{\"ok\":1}", "200 OK")});
    qputenv("KUVONA_QUERY_HOST", QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
    const HttpReply reply =
        postToProvider(ProviderKind::Track17, HttpCall{"/track/v2.2/register", {"17token: T"}, "[1]"});
    QVERIFY(reply.answered);
    QCOMPARE(reply.status, 200L);
    QCOMPARE(QByteArray::fromStdString(reply.body), QByteArray("{\"ok\":1}"));
    QCOMPARE(server.requests().size(), std::size_t(1));
    const QByteArray request = QByteArray::fromStdString(server.requests()[0]);
    QVERIFY2(request.startsWith("POST /track/v2.2/register HTTP/1.1\r\n"), request.constData());
    QVERIFY(request.contains("\r\n17token: T\r\n"));
    QVERIFY(request.endsWith("\r\n\r\n[1]"));
}

void TestHttpPost::bodyCap_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("answered");
    // clang-format off
    QTest::newRow("at the cap")    << qsizetype(httpMaxBodyBytes)     << true;
    QTest::newRow("over the cap")  << qsizetype(httpMaxBodyBytes + 1) << false;
    // clang-format on
}

// A service that sends more than the cap is no answer at all: a cut JSON text would only mislead.
void TestHttpPost::bodyCap()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, answered);
    test::RawHttpServer server({test::RawHttpServer::response(std::string(std::size_t(size), 'x'))});
    qputenv("KUVONA_QUERY_HOST", QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
    const HttpReply reply = postToProvider(ProviderKind::Kuaidi100, HttpCall{"/poll/query.do", {}, "a=1"});
    QCOMPARE(reply.answered, answered);
    QCOMPARE(reply.body.size(), answered ? std::size_t(size) : std::size_t(0));
}

QTEST_GUILESS_MAIN(TestHttpPost)
#include "tst_http_post.moc"
