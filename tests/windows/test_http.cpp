// The HTTP routines on WinINet against the reference service, which runs on the build machine and is
// reached on loopback: KUVONA_TEST_SERVICE (host:port) names it and KUVONA_TEST_SERVICE_LOG its
// request log (a path of the build machine, read through Wine's Z: drive).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <winsock2.h>

#include "common/gbk.h"
#include "platform/cancel.h"
#include "query/carrier_table.h"
#include "query/http_get.h"
#include "query/http_post.h"
#include "query/provider.h"
#include "query/query_url.h"
#include "settings/http_request.h"
#include "tests/cases/http_get_cases.h"
#include "tests/support/delayed_stop.h"
#include "tests/windows/case_names.h"

using namespace kuvona;
using namespace kuvona::test;
using namespace kuvona::test::cases;

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string service()
{
    return environment("KUVONA_TEST_SERVICE");
}
std::string serviceUrl(const std::string& path)
{
    return "http://" + service() + path;
}

// Every request head the service logged, oldest first, each without its closing blank line.
std::vector<std::string> requestHeads()
{
    std::ifstream in("Z:" + environment("KUVONA_TEST_SERVICE_LOG"), std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> heads;
    std::size_t from = 0;
    for (std::size_t end = all.find("\r\n\r\n"); end != std::string::npos; end = all.find("\r\n\r\n", from)) {
        heads.push_back(all.substr(from, end - from));
        from = end + 4;
    }
    return heads;
}

std::vector<std::string> lastRequestLines()
{
    const std::vector<std::string> heads = requestHeads();
    std::vector<std::string> lines;
    if (heads.empty())
        return lines;
    std::istringstream in(heads.back());
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A server that takes connections and never answers: a listening socket nobody reads.
class SilentServer
{
public:
    SilentServer()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_socket, 8);
        int length = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        closesocket(m_socket);
        WSACleanup();
    }
    int port() const { return m_port; }

private:
    SOCKET m_socket = INVALID_SOCKET;
    int m_port = 0;
};

long long millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

class ServiceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(service().empty()) << "KUVONA_TEST_SERVICE names no reference service";
        ASSERT_FALSE(environment("KUVONA_TEST_SERVICE_LOG").empty());
    }
};

using HttpGet = ServiceTest;

TEST_F(HttpGet, RequestAsReceived)
{
    const std::string body = httpGetBytes(buildQueryUrl(service(), kGetCourier, kGetNumber));
    EXPECT_NE(body.find("<td>"), std::string::npos);
    const std::vector<std::string> lines = lastRequestLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), kGetRequestLine);
    // WinINet puts the lines in its own order; nothing else goes out (no referrer, no cookie).
    std::vector<std::string> expected = getHeaderLines();
    expected.push_back("Host: " + service());
    std::vector<std::string> sent(lines.begin() + 1, lines.end());
    std::sort(expected.begin(), expected.end());
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, expected);
}

class GetBody : public ServiceTest, public testing::WithParamInterface<GetBodyCase>
{};

TEST_P(GetBody, WhateverTheStatus)
{
    const auto& c = GetParam();
    EXPECT_EQ(httpGetBytes(serviceUrl(c.path)), gbk(c.bodyUtf8));
}
INSTANTIATE_TEST_SUITE_P(Http, GetBody, testing::ValuesIn(getBodyCases()), rowName<GetBodyCase>);

TEST_F(HttpGet, FragmentIsCut)
{
    httpGetBytes(serviceUrl("/?id=581720&nu=12#34&type=html"));
    const std::vector<std::string> lines = lastRequestLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "GET /?id=581720&nu=12 HTTP/1.0");
}

TEST_F(HttpGet, BlankInTargetIsNotSent)
{
    const std::size_t before = requestHeads().size();
    EXPECT_EQ(httpGetBytes(serviceUrl("/status?code=200&body=a b")), "");
    EXPECT_EQ(requestHeads().size(), before);
}

TEST_F(HttpGet, ZeroBytesKept)
{
    const std::string body = httpGetBytes(buildQueryUrl(service(), "ems", "9000000000003"));
    const std::size_t zero = body.find('\0');
    ASSERT_NE(zero, std::string::npos);
    EXPECT_NE(body.find(gbk("零字节后第四行"), zero), std::string::npos);
}

TEST_F(HttpGet, BodyCap)
{
    const std::string exact = httpGetBytes(serviceUrl("/big?bytes=" + std::to_string(httpMaxBodyBytes)));
    EXPECT_EQ(exact.size(), httpMaxBodyBytes);
    const std::string cut =
        httpGetBytes(serviceUrl("/big?bytes=" + std::to_string(httpMaxBodyBytes + 1024 * 1024)));
    ASSERT_EQ(cut.size(), httpMaxBodyBytes);
    EXPECT_EQ(cut.substr(cut.size() - 64), exact.substr(exact.size() - 64));
    const std::string full = httpGetBytes(serviceUrl("/big?bytes=5000"));
    ASSERT_EQ(full.size(), 5000u);
    EXPECT_EQ(httpGetBytes(serviceUrl("/big?bytes=5000"), 1000), full.substr(0, 1000));
}

TEST_F(HttpGet, UnreachableGivesEmpty)
{
    const auto start = std::chrono::steady_clock::now();
    int closed = 0;
    {
        SilentServer probe; // a port that was free a moment ago
        closed = probe.port();
    }
    EXPECT_EQ(httpGetBytes("http://127.0.0.1:" + std::to_string(closed) + "/"), "");
    EXPECT_EQ(httpGetBytes(""), "");
    EXPECT_EQ(httpGetBytes("http://" + std::string(256, 'h') + "/"), "");
    EXPECT_LT(millisecondsSince(start), 10000) << "a refused connection must not wait for a time-out";
}

// A stop ends a transfer to a server that never answers, and one that answers slowly, at once.
TEST_F(HttpGet, StopEndsTransferPromptly)
{
    SilentServer silent;
    long long silentMs = 0;
    {
        DelayedStop stop(50);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(httpGetBytes("http://127.0.0.1:" + std::to_string(silent.port()) + "/"), "");
        silentMs = millisecondsSince(start);
    }
    std::string body;
    long long slowMs = 0;
    {
        DelayedStop stop(600);
        const auto start = std::chrono::steady_clock::now();
        body = httpGetBytes(serviceUrl("/slow?pieces=50&ms=200")); // ten seconds in all
        slowMs = millisecondsSince(start);
    }
    std::printf(
        "stop: silent server %lld ms after a stop at 50 ms; slow answer %lld ms after a stop at 600 ms\n",
        silentMs, slowMs);
    EXPECT_LT(silentMs, 50 + 150);
    EXPECT_LT(slowMs, 600 + 300);
    EXPECT_EQ(body.rfind("piece 000001\n", 0), 0u);
    EXPECT_LT(body.size(), 50u * 13);
}

TEST_F(HttpGet, StopBeforeStartSendsNothing)
{
    std::atomic<bool> stopped{true};
    setThreadCancelFlag(&stopped);
    const std::size_t before = requestHeads().size();
    const std::string body = httpGetBytes(serviceUrl("/soft/updata.gif"));
    setThreadCancelFlag(nullptr);
    EXPECT_EQ(body, "");
    EXPECT_EQ(requestHeads().size(), before);
}

using UpdateRequest = ServiceTest;

// The update check's routine: HTTP/1.1, the caller's lines first, then the default ones.
TEST_F(UpdateRequest, GetAndPostAsSent)
{
    const std::string url = serviceUrl("/soft/updata.gif");
    EXPECT_EQ(httpRequest(url), "9.9");
    std::vector<std::string> lines = lastRequestLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "GET /soft/updata.gif HTTP/1.1");
    for (const std::string& wanted :
         {std::string("User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)"),
          std::string("Accept: ") + httpRequestDefaultAccept, "Referer: " + url,
          std::string("Accept-Language: zh-cn")})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), wanted), 1) << wanted;

    // The verb goes out as the caller wrote it (the reference service refuses a lower-case one).
    httpRequest(serviceUrl("/status?code=404&body=gone"), "post", std::nullopt, "accept: text/html\r\n",
                "a=1&b=2");
    lines = lastRequestLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "post /status?code=404&body=gone HTTP/1.1");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "accept: text/html"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Accept: " + std::string(httpRequestDefaultAccept)), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Content-Length: 7"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Content-Type: application/x-www-form-urlencoded"), 1);

    std::string headers;
    EXPECT_EQ(httpRequest(serviceUrl("/status?code=404&body=gone"), std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, &headers),
              "gone");
    EXPECT_EQ(headers.rfind("HTTP/1.1 404", 0), 0u) << headers;
    EXPECT_NE(headers.find("\r\n\r\n"), std::string::npos);

    EXPECT_EQ(httpRequest(serviceUrl("/soft/updata.gif"), "PUT", std::nullopt, std::nullopt, "x"), "9.9");
    EXPECT_EQ(lastRequestLines().front(), "GET /soft/updata.gif HTTP/1.1");
}

TEST_F(UpdateRequest, FailuresGiveEmpty)
{
    SilentServer silent;
    std::string headers;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(httpRequest("http://127.0.0.1:" + std::to_string(silent.port()) + "/", std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, &headers, HttpTimeouts{2000, 300, 300}),
              "");
    EXPECT_LT(millisecondsSince(start), 5000) << "the receive time-out ends a silent server's request";
    EXPECT_EQ(headers, std::string(httpRequestHeaderBuffer, ' '));
    EXPECT_EQ(httpRequest("http://127.0.0.1:70000/"), "");
}

// The keyed services' POST against the reference service's fakes of them, over plain HTTP.
struct PostCase
{
    const char* name;
    ProviderKind kind;
    const char* key;
    const char* courierUtf8;
    const char* number;
    QueryOutcome outcome;
    const char* firstTime; // of the oldest row, with Rows
};
const std::vector<PostCase>& postCases()
{
    // clang-format off
    static const std::vector<PostCase> rows = {
        {"kuaidi100 rows",      ProviderKind::Kuaidi100, "kuvona-test-key", "圆通", "YT7000000000001", QueryOutcome::Rows,     "2024-04-01 09:10:00"},
        {"kuaidi100 bad key",   ProviderKind::Kuaidi100, "bad",             "圆通", "YT7000000000001", QueryOutcome::BadKey,   ""},
        {"kuaidi100 not found", ProviderKind::Kuaidi100, "kuvona-test-key", "圆通", "4444",            QueryOutcome::NoResultYet, ""},
        {"kdniao rows",         ProviderKind::Kdniao,    "kuvona-test-key", "圆通", "YT7000000000001", QueryOutcome::Rows,     "2024-04-01 09:10:00"},
        {"kdniao bad key",      ProviderKind::Kdniao,    "bad",             "圆通", "YT7000000000001", QueryOutcome::BadKey,   ""},
        {"17track rows",        ProviderKind::Track17,   "kuvona-test-key", "DHL",      "1234567890",      QueryOutcome::Rows,     ""},
    };
    // clang-format on
    return rows;
}

class Post : public ServiceTest, public testing::WithParamInterface<PostCase>
{
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        _putenv_s("KUVONA_QUERY_HOST", service().c_str());
    }
    void TearDown() override { _putenv_s("KUVONA_QUERY_HOST", ""); }
};

TEST_P(Post, OutcomeFromTheService)
{
    const auto& c = GetParam();
    const Carrier* carrier = carrierByName(gbk(c.courierUtf8));
    ASSERT_NE(carrier, nullptr);
    const auto provider = makeKeyedProvider({c.kind, "kuvona-test", c.key, ""}, postToProvider);
    const QueryResult result = provider->query(*carrier, c.number);
    EXPECT_EQ(static_cast<int>(result.outcome), static_cast<int>(c.outcome)) << result.serviceMessage;
    if (c.outcome == QueryOutcome::Rows) {
        ASSERT_FALSE(result.rows.empty());
        if (*c.firstTime) {
            EXPECT_EQ(result.rows.front().time, c.firstTime);
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Http, Post, testing::ValuesIn(postCases()), rowName<PostCase>);

TEST(PostHosts, RealHostsOverHttps)
{
    _putenv_s("KUVONA_QUERY_HOST", "");
    EXPECT_EQ(providerBaseUrl(ProviderKind::Kuaidi100), "https://poll.kuaidi100.com");
    EXPECT_EQ(providerBaseUrl(ProviderKind::Kdniao), "https://api.kdniao.com");
    EXPECT_EQ(providerBaseUrl(ProviderKind::Track17), "https://api.17track.net");
}

} // namespace
