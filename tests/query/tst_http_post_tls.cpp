// The keyed services' POST over HTTPS against a TLS server of the test's own: a server that cannot
// prove its name with a certificate the program trusts gets nothing, not even the request with the key.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include <httplib.h>

#include "query/http_post.h"

using namespace kuvona;

namespace {

// A self-signed certificate for the host `name`, and its key, made by the openssl command.
bool makeCertificate(const QString& dir, const QString& name, QString& certificate, QString& key)
{
    certificate = dir + "/" + name + ".crt";
    key = dir + "/" + name + ".key";
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-keyout", key, "-out",
                   certificate, "-subj", "/CN=" + name, "-addext", "subjectAltName=DNS:" + name});
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit &&
           openssl.exitCode() == 0;
}

// An HTTPS server on a free loopback port that answers every POST and counts them.
class TlsServer
{
public:
    TlsServer(const QString& certificate, const QString& key)
        : m_server(certificate.toLocal8Bit().constData(), key.toLocal8Bit().constData())
    {
        m_server.Post(".*", [this](const httplib::Request&, httplib::Response& response) {
            ++m_posts;
            response.set_content("{\"ok\":1}", "application/json");
        });
        if (!m_server.is_valid())
            return;
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port > 0)
            m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~TlsServer()
    {
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    int port() const { return m_port; }
    int posts() const { return m_posts.load(); }

private:
    httplib::SSLServer m_server;
    std::thread m_thread;
    std::atomic<int> m_posts{0};
    int m_port = 0;
};

} // namespace

class TestHttpPostTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void certificateChecked_data();
    void certificateChecked();

private:
    QTemporaryDir m_dir;
};

void TestHttpPostTls::certificateChecked_data()
{
    QTest::addColumn<QString>("certifiedName"); // the one name the server's certificate is for
    QTest::addColumn<bool>("trusted");          // whether the POST trusts that certificate
    QTest::addColumn<bool>("answered");
    // clang-format off
    QTest::newRow("self-signed")              << "localhost"     << false << false;
    QTest::newRow("trusted")                  << "localhost"     << true  << true;
    QTest::newRow("trusted for another name") << "other.example" << true  << false;
    // clang-format on
}

void TestHttpPostTls::certificateChecked()
{
    QFETCH(QString, certifiedName);
    QFETCH(bool, trusted);
    QFETCH(bool, answered);
    QString certificate;
    QString key;
    QVERIFY(makeCertificate(m_dir.path(), certifiedName, certificate, key));
    TlsServer server(certificate, key);
    QVERIFY(server.port() > 0);

    const std::string url = "https://localhost:" + std::to_string(server.port()) + "/track/v2.2/register";
    const HttpCall call{"/track/v2.2/register", {"17token: K-secret"}, "[1]"};
    const HttpReply reply = postToUrl(url, call, trusted ? certificate.toStdString() : std::string());
    QCOMPARE(reply.answered, answered);
    QCOMPARE(server.posts(), answered ? 1 : 0); // refused before the request, and its key, went out
    if (answered) {
        QCOMPARE(reply.status, 200L);
        QCOMPARE(QByteArray::fromStdString(reply.body), QByteArray("{\"ok\":1}"));
    }
}

QTEST_GUILESS_MAIN(TestHttpPostTls)
#include "tst_http_post_tls.moc"
