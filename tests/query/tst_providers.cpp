// The keyed services' requests and answers, without a network: signatures, request bytes, and what
// each answer means to the user.

#include <QTest>

#include "common/gbk.h"
#include "platform/digest.h"
#include "query/carrier_table.h"
#include "query/provider.h"
#include "query/provider_protocols.h"
#include "tests/cases/signature_cases.h"

using namespace kuvona;
Q_DECLARE_METATYPE(QueryOutcome)

namespace {

HttpReply reply(const char* body, long status = 200)
{
    return HttpReply{true, status, body};
}

QByteArray q(const std::string& s)
{
    return QByteArray::fromStdString(s);
}

} // namespace

class TestProviders : public QObject
{
    Q_OBJECT

private slots:
    void digests_data();
    void digests();
    void signatureVectors_data();
    void signatureVectors();
    void kuaidi100Param();
    void kuaidi100Request();
    void kdniaoRequest();
    void track17Request();
    void rowsComeOldestFirst();
    void track17OrderAcrossZones_data();
    void track17OrderAcrossZones();
    void outcomes_data();
    void outcomes();
    void courierCodes_data();
    void courierCodes();
    void keyedProviderChecksBeforeSending_data();
    void keyedProviderChecksBeforeSending();
};

void TestProviders::digests_data()
{
    QTest::addColumn<int>("row");
    const auto& rows = test::cases::digestCases();
    for (std::size_t i = 0; i < rows.size(); ++i)
        QTest::newRow(rows[i].name) << static_cast<int>(i);
}

void TestProviders::digests()
{
    QFETCH(int, row);
    const auto& c = test::cases::digestCases()[static_cast<std::size_t>(row)];
    QCOMPARE(q(md5Hex(c.input)), q(c.md5));
    QCOMPARE(q(base64Encode(c.input)), q(c.base64));
}

void TestProviders::signatureVectors_data()
{
    QTest::addColumn<int>("row");
    const auto& rows = test::cases::signatureCases();
    for (std::size_t i = 0; i < rows.size(); ++i)
        QTest::newRow(rows[i].name) << static_cast<int>(i);
}

void TestProviders::signatureVectors()
{
    QFETCH(int, row);
    const auto& c = test::cases::signatureCases()[static_cast<std::size_t>(row)];
    if (c.kind == test::cases::SignatureKind::Kuaidi100) {
        QCOMPARE(q(md5Hex(c.data + c.key + c.customer)), q(c.md5));
        QCOMPARE(q(kuaidi100Sign(c.data, c.key, c.customer)), q(c.expected));
    } else {
        QCOMPARE(q(md5Hex(c.data + c.key)), q(c.md5));
        QCOMPARE(q(kdniaoDataSign(c.data, c.key)), q(c.expected));
    }
}

void TestProviders::kuaidi100Param()
{
    QCOMPARE(q(kuvona::kuaidi100Param("yuantong", "YT123456", "")),
             QByteArray(R"({"com":"yuantong","num":"YT123456"})"));
}

void TestProviders::kuaidi100Request()
{
    const ProviderAccount account{ProviderKind::Kuaidi100, "CUST", "KEY", "1234"};
    const HttpCall call = kuaidi100Call(account, "shunfeng", "SF1&2");
    const std::string param = R"({"com":"shunfeng","num":"SF1&2","phone":"1234"})";
    QCOMPARE(q(call.path), QByteArray("/poll/query.do"));
    QCOMPARE(
        q(call.body),
        q("customer=CUST&sign=" + kuaidi100Sign(param, "KEY", "CUST") +
          "&param=%7B%22com%22%3A%22shunfeng%22%2C%22num%22%3A%22SF1%262%22%2C%22phone%22%3A%221234%22%7D"));
}

void TestProviders::kdniaoRequest()
{
    const ProviderAccount account{ProviderKind::Kdniao, "1234567", "APPKEY", ""};
    const HttpCall call = kdniaoCall(account, "YTO", "YT9");
    const std::string data = R"({"OrderCode":"","ShipperCode":"YTO","LogisticCode":"YT9"})";
    QCOMPARE(q(call.path), QByteArray("/Ebusiness/EbusinessOrderHandle.aspx"));
    const std::string sign = kdniaoDataSign(data, "APPKEY");
    std::string encodedSign;
    for (char c : sign)
        encodedSign += c == '+' ? "%2B" : c == '/' ? "%2F" : c == '=' ? "%3D" : std::string(1, c);
    QCOMPARE(q(call.body), q("RequestData=%7B%22OrderCode%22%3A%22%22%2C%22ShipperCode%22%3A%22YTO%22%2C%22"
                             "LogisticCode%22%3A%22YT9%22%7D&EBusinessID=1234567&RequestType=1002&DataSign=" +
                             encodedSign + "&DataType=2"));
}

void TestProviders::track17Request()
{
    const ProviderAccount account{ProviderKind::Track17, "", "TOKEN", ""};
    const HttpCall call = track17Call(account, kTrack17RegisterPath, "100001", "JD0001");
    QCOMPARE(q(call.path), QByteArray("/track/v2.2/register"));
    QVERIFY(std::find(call.headers.begin(), call.headers.end(), "17token: TOKEN") != call.headers.end());
    QCOMPARE(q(call.body), QByteArray(R"([{"number":"JD0001","carrier":100001}])"));
}

void TestProviders::rowsComeOldestFirst()
{
    const QueryResult k100 = kuaidi100Result(reply(
        R"({"message":"ok","state":"0","status":"200","data":[{"time":"t2","ftime":"2024-01-02","context":"签收"},{"time":"t1","ftime":"2024-01-01","context":"揽收"}]})"));
    QCOMPARE(k100.outcome, QueryOutcome::Rows);
    QCOMPARE(k100.rows.size(), std::size_t(2));
    QCOMPARE(q(k100.rows[0].time), QByteArray("2024-01-01"));
    QCOMPARE(q(k100.rows[0].progress), q(gbk("揽收")));
    QCOMPARE(q(k100.rows[1].progress), q(gbk("签收")));

    const QueryResult kdn = kdniaoResult(reply(
        R"({"Success":true,"State":"3","Traces":[{"AcceptTime":"a1","AcceptStation":"s1"},{"AcceptTime":"a2","AcceptStation":"s2"}]})"));
    QCOMPARE(kdn.outcome, QueryOutcome::Rows);
    QCOMPARE(q(kdn.rows[0].time), QByteArray("a1"));
    QCOMPARE(q(kdn.rows[1].progress), QByteArray("s2"));

    const QueryResult t17 = track17Result(reply(
        R"({"code":0,"data":{"accepted":[{"number":"N","carrier":100001,"track_info":{"tracking":{"providers":[{"events":[)"
        R"({"time_iso":"2024-01-03T10:00:00+01:00","description":"Delivered","location":"Berlin"},)"
        R"({"time_iso":"2024-01-01T09:00:00+01:00","description":"Picked up","location":""}]}]}}}],"rejected":[]}})"));
    QCOMPARE(t17.outcome, QueryOutcome::Rows);
    QCOMPARE(q(t17.rows[0].time), QByteArray("2024-01-01 09:00:00+01:00"));
    QCOMPARE(q(t17.rows[0].progress), QByteArray("Picked up"));
    QCOMPARE(q(t17.rows[1].progress), QByteArray("[Berlin] Delivered"));
}

void TestProviders::track17OrderAcrossZones_data()
{
    // Each carrier's events as "time|description", newest first as 17TRACK lists them; carriers apart
    // by a "/".
    QTest::addColumn<QStringList>("carriers");
    QTest::addColumn<QString>("order"); // the descriptions of the rows, oldest first
    // clang-format off
    QTest::newRow("one carrier")          << QStringList{"2024-01-02T10:00:00+08:00|b", "2024-01-01T10:00:00+08:00|a"}
                                          << "a b";
    QTest::newRow("origin and abroad")    << QStringList{"2024-01-02T10:00:00+08:00|departed", "2024-01-02T08:00:00+08:00|picked",
                                                         "/", "2024-01-01T22:00:00-05:00|arrived"}
                                          << "picked departed arrived";
    QTest::newRow("utc and fractions")    << QStringList{"2024-01-01T11:30:00.500+01:00|b", "/", "2024-01-01T10:45:00Z|c",
                                                         "2024-01-01T10:00:00Z|a"}
                                          << "a b c";
    QTest::newRow("across a month end")   << QStringList{"2024-03-01T01:00:00+09:00|b", "/", "2024-02-29T17:30:00+01:00|a"}
                                          << "b a";
    QTest::newRow("one instant")          << QStringList{"2024-01-01T10:00:00+08:00|second", "2024-01-01T10:00:00+08:00|first"}
                                          << "first second";
    // clang-format on
}

// Each event's time is local to its place: an international parcel's events are ordered by the
// instant, not by the text of their local times.
void TestProviders::track17OrderAcrossZones()
{
    QFETCH(QStringList, carriers);
    QFETCH(QString, order);
    QByteArray providers = "[{\"events\":[";
    bool first = true;
    for (const QString& item : carriers) {
        if (item == "/") {
            providers += "]},{\"events\":[";
            first = true;
            continue;
        }
        const QStringList parts = item.split('|');
        providers += QByteArray(first ? "" : ",") + "{\"time_iso\":\"" + parts[0].toLatin1() +
                     "\",\"description\":\"" + parts[1].toLatin1() + "\",\"location\":\"\"}";
        first = false;
    }
    providers += "]}]";
    const QByteArray body =
        R"({"code":0,"data":{"accepted":[{"number":"N","carrier":100001,"track_info":{"tracking":{"providers":)" +
        providers + "}}}],\"rejected\":[]}}";
    const QueryResult result = track17Result(reply(body.constData()));
    QCOMPARE(result.outcome, QueryOutcome::Rows);
    QStringList descriptions;
    for (const TrackRow& row : result.rows)
        descriptions << QString::fromStdString(row.progress);
    QCOMPARE(descriptions.join(' '), order);
}

void TestProviders::outcomes_data()
{
    QTest::addColumn<int>("provider");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QueryOutcome>("expected");
    const int k100 = int(ProviderKind::Kuaidi100), kdn = int(ProviderKind::Kdniao),
              t17 = int(ProviderKind::Track17);
    // clang-format off
    QTest::newRow("k100 bad data")      << k100 << QByteArray(R"({"result":false,"returnCode":"400","message":"bad"})") << 200 << QueryOutcome::ServiceError;
    QTest::newRow("k100 phone")         << k100 << QByteArray(R"({"result":false,"returnCode":"408","message":"p"})")   << 200 << QueryOutcome::PhoneNeeded;
    QTest::newRow("k100 no result")     << k100 << QByteArray(R"({"result":false,"returnCode":"500","message":"n"})")   << 200 << QueryOutcome::NoResultYet;
    QTest::newRow("k100 signature")     << k100 << QByteArray(R"({"result":false,"returnCode":"503","message":"s"})")   << 200 << QueryOutcome::BadKey;
    QTest::newRow("k100 quota")         << k100 << QByteArray(R"({"result":false,"returnCode":601,"message":"q"})")     << 200 << QueryOutcome::QuotaUsedUp;
    QTest::newRow("k100 other")         << k100 << QByteArray(R"({"result":false,"returnCode":"502","message":"o"})")   << 200 << QueryOutcome::ServiceError;
    QTest::newRow("k100 empty data")    << k100 << QByteArray(R"({"status":"200","data":[]})")                         << 200 << QueryOutcome::NoResultYet;
    QTest::newRow("k100 html page")     << k100 << QByteArray("<html>busy</html>")                                     << 502 << QueryOutcome::ServiceError;
    QTest::newRow("kdn no traces")      << kdn  << QByteArray(R"({"Success":true,"State":"0","Reason":"暂无轨迹信息","Traces":[]})") << 200 << QueryOutcome::NoResultYet;
    QTest::newRow("kdn bad sign")       << kdn  << QByteArray(R"({"Success":false,"Reason":"数据签名错误"})")             << 200 << QueryOutcome::BadKey;
    QTest::newRow("kdn quota")          << kdn  << QByteArray(R"({"Success":false,"Reason":"查询次数已用完"})")           << 200 << QueryOutcome::QuotaUsedUp;
    QTest::newRow("kdn phone")          << kdn  << QByteArray(R"({"Success":false,"Reason":"顺丰需要手机号后四位"})")     << 200 << QueryOutcome::PhoneNeeded;
    QTest::newRow("kdn other")          << kdn  << QByteArray(R"({"Success":false,"Reason":"系统繁忙"})")                 << 200 << QueryOutcome::ServiceError;
    QTest::newRow("t17 bad token")      << t17  << QByteArray(R"({"code":-18010002,"data":{"errors":[{"code":-18010002,"message":"x"}]}})") << 401 << QueryOutcome::BadKey;
    QTest::newRow("t17 bad key 200")    << t17  << QByteArray(R"({"code":-18010002,"data":{"errors":[{"code":-18010002,"message":"Invalid security key."}]}})") << 200 << QueryOutcome::BadKey;
    QTest::newRow("t17 not whitelisted")<< t17  << QByteArray(R"({"code":-18010001,"data":{"errors":[{"code":-18010001,"message":"IP is not in the whitelist."}]}})") << 200 << QueryOutcome::ServiceError;
    QTest::newRow("t17 quota")          << t17  << QByteArray(R"({"code":-18019999,"data":{"errors":[{"code":-18019999,"message":"Quota is insufficient."}]}})") << 200 << QueryOutcome::QuotaUsedUp;
    QTest::newRow("t17 no info yet")    << t17  << QByteArray(R"({"code":0,"data":{"accepted":[],"rejected":[{"number":"N","error":{"code":-18019909,"message":"No tracking info"}}]}})") << 200 << QueryOutcome::NoResultYet;
    QTest::newRow("t17 not detected")   << t17  << QByteArray(R"({"code":0,"data":{"accepted":[],"rejected":[{"number":"N","error":{"code":-18019903,"message":"carrier"}}]}})") << 200 << QueryOutcome::NotFound;
    QTest::newRow("t17 no events")      << t17  << QByteArray(R"({"code":0,"data":{"accepted":[{"number":"N","track_info":{"tracking":{"providers":[]}}}],"rejected":[]}})") << 200 << QueryOutcome::NoResultYet;
    // clang-format on
}

void TestProviders::outcomes()
{
    QFETCH(int, provider);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QueryOutcome, expected);
    const HttpReply r{true, status, body.toStdString()};
    QueryResult result;
    switch (ProviderKind(provider)) {
    case ProviderKind::Kuaidi100:
        result = kuaidi100Result(r);
        break;
    case ProviderKind::Kdniao:
        result = kdniaoResult(r);
        break;
    default:
        result = track17Result(r);
        break;
    }
    QCOMPARE(result.outcome, expected);
    QVERIFY(result.rows.empty());
    // Nothing of an error answer may pass as a row, and every such answer has its own clear message.
    QVERIFY(!outcomeMessage(ProviderKind(provider), result).empty());
}

void TestProviders::courierCodes_data()
{
    QTest::addColumn<int>("provider");
    QTest::addColumn<QString>("courier");
    QTest::addColumn<QByteArray>("code");
    const int k100 = int(ProviderKind::Kuaidi100), kdn = int(ProviderKind::Kdniao),
              t17 = int(ProviderKind::Track17);
    // clang-format off
    QTest::newRow("k100 zhongtong") << k100 << "中通"  << QByteArray("zhongtong");
    QTest::newRow("k100 jingdong")  << k100 << "京东"  << QByteArray("jd");
    QTest::newRow("k100 chengguang")<< k100 << "程光"  << QByteArray("");
    QTest::newRow("kdn shunfeng")   << kdn  << "顺丰"  << QByteArray("SF");
    QTest::newRow("kdn huitong")    << kdn  << "汇通"  << QByteArray("HTKY");
    QTest::newRow("t17 dhl")        << t17  << "DHL"   << QByteArray("100001");
    QTest::newRow("t17 usps")       << t17  << "USPS"  << QByteArray("21051");
    QTest::newRow("t17 zhongtong")  << t17  << "中通"  << QByteArray("");
    QTest::newRow("ickd shunfeng")  << int(ProviderKind::Ickd) << "顺丰" << QByteArray("shunfeng");
    // clang-format on
}

void TestProviders::courierCodes()
{
    QFETCH(int, provider);
    QFETCH(QString, courier);
    QFETCH(QByteArray, code);
    const Carrier* carrier = carrierByName(gbk(courier.toStdString()));
    QVERIFY(carrier);
    QCOMPARE(QByteArray::fromStdString(std::string(providerCourierCode(ProviderKind(provider), *carrier))),
             code);
}

void TestProviders::keyedProviderChecksBeforeSending_data()
{
    QTest::addColumn<int>("provider");
    QTest::addColumn<QString>("courier");
    QTest::addColumn<QueryOutcome>("expected");
    // clang-format off
    QTest::newRow("k100 sf no phone")    << int(ProviderKind::Kuaidi100) << "顺丰" << QueryOutcome::PhoneNeeded;
    QTest::newRow("kdn sf no phone")     << int(ProviderKind::Kdniao)    << "顺丰" << QueryOutcome::PhoneNeeded;
    QTest::newRow("k100 chengguang")     << int(ProviderKind::Kuaidi100) << "程光" << QueryOutcome::CarrierUnsupported;
    QTest::newRow("t17 domestic")        << int(ProviderKind::Track17)   << "圆通" << QueryOutcome::CarrierUnsupported;
    // clang-format on
}

void TestProviders::keyedProviderChecksBeforeSending()
{
    QFETCH(int, provider);
    QFETCH(QString, courier);
    QFETCH(QueryOutcome, expected);
    int sent = 0;
    auto p = makeKeyedProvider({ProviderKind(provider), "C", "K", ""}, [&](ProviderKind, const HttpCall&) {
        ++sent;
        return HttpReply{};
    });
    const QueryResult result = p->query(*carrierByName(gbk(courier.toStdString())), "123");
    QCOMPARE(result.outcome, expected);
    QCOMPARE(sent, 0);
}

QTEST_GUILESS_MAIN(TestProviders)
#include "tst_providers.moc"
