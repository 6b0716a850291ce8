#include "query/provider_protocols.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "common/gbk.h"
#include "platform/digest.h"
#include "query/query_url.h"

namespace kuvona {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// A reply's body as JSON; a discarded value when it is none.
Json parse(const HttpReply& reply)
{
    return Json::parse(reply.body, nullptr, false);
}

std::string text(const Json& object, const char* name)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(name);
    if (it == object.end())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number_integer())
        return std::to_string(it->get<long long>());
    return {};
}

const Json& member(const Json& object, const char* name)
{
    static const Json kNull;
    if (!object.is_object())
        return kNull;
    const auto it = object.find(name);
    return it == object.end() ? kNull : *it;
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> words)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return lower.find(w) != std::string::npos; });
}

QueryResult outcome(QueryOutcome kind, const std::string& utf8Message = {})
{
    QueryResult result;
    result.outcome = kind;
    result.serviceMessage = gbk(utf8Message);
    return result;
}

QueryResult unreadable(const HttpReply& reply)
{
    return outcome(reply.answered ? QueryOutcome::ServiceError : QueryOutcome::NoAnswer,
                   reply.answered ? "HTTP " + std::to_string(reply.status) : std::string());
}

std::string formField(std::string_view name, std::string_view value)
{
    return std::string(name) + "=" + percentEncode(value);
}

} // namespace

// ---- 快递100 ----

std::string kuaidi100Sign(std::string_view param, std::string_view key, std::string_view customer)
{
    std::string hex = md5Hex(std::string(param) + std::string(key) + std::string(customer));
    std::transform(hex.begin(), hex.end(), hex.begin(),
                   [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 32) : c; });
    return hex;
}

std::string kuaidi100Param(std::string_view code, std::string_view numberUtf8, std::string_view phone)
{
    OrderedJson param;
    param["com"] = std::string(code);
    param["num"] = std::string(numberUtf8);
    if (!phone.empty())
        param["phone"] = std::string(phone);
    return param.dump();
}

HttpCall kuaidi100Call(const ProviderAccount& account, std::string_view code, std::string_view numberUtf8)
{
    const std::string param = kuaidi100Param(code, numberUtf8, account.phone);
    HttpCall call;
    call.path = kKuaidi100Path;
    call.headers = {"Content-Type: application/x-www-form-urlencoded"};
    call.body = formField("customer", account.customer) + "&" +
                formField("sign", kuaidi100Sign(param, account.key, account.customer)) + "&" +
                formField("param", param);
    return call;
}

QueryResult kuaidi100Result(const HttpReply& reply)
{
    const Json answer = parse(reply);
    if (!answer.is_object())
        return unreadable(reply);
    const std::string message = text(answer, "message");
    const Json& data = member(answer, "data");
    if (text(answer, "status") == "200" && data.is_array()) {
        QueryResult result;
        result.outcome = data.empty() ? QueryOutcome::NoResultYet : QueryOutcome::Rows;
        // The service lists the newest event first.
        for (auto it = data.rbegin(); it != data.rend(); ++it) {
            std::string time = text(*it, "ftime");
            if (time.empty())
                time = text(*it, "time");
            result.rows.push_back({gbk(time), gbk(text(*it, "context"))});
        }
        return result;
    }
    const std::string code = text(answer, "returnCode");
    // 400 is a courier code or a number the service cannot take; its message says which.
    if (code == "408")
        return outcome(QueryOutcome::PhoneNeeded, message);
    if (code == "500")
        return outcome(QueryOutcome::NoResultYet, message);
    if (code == "503")
        return outcome(QueryOutcome::BadKey, message);
    if (code == "601")
        return outcome(QueryOutcome::QuotaUsedUp, message);
    return outcome(QueryOutcome::ServiceError, message.empty() ? "returnCode " + code : message);
}

// ---- 快递鸟 ----

std::string kdniaoDataSign(std::string_view requestData, std::string_view appKey)
{
    return base64Encode(md5Hex(std::string(requestData) + std::string(appKey)));
}

std::string kdniaoRequestData(std::string_view code, std::string_view numberUtf8, std::string_view phone)
{
    OrderedJson data;
    data["OrderCode"] = "";
    data["ShipperCode"] = std::string(code);
    data["LogisticCode"] = std::string(numberUtf8);
    if (!phone.empty())
        data["CustomerName"] = std::string(phone);
    return data.dump();
}

HttpCall kdniaoCall(const ProviderAccount& account, std::string_view code, std::string_view numberUtf8)
{
    const std::string data = kdniaoRequestData(code, numberUtf8, account.phone);
    HttpCall call;
    call.path = kKdniaoPath;
    call.headers = {"Content-Type: application/x-www-form-urlencoded;charset=utf-8"};
    call.body = formField("RequestData", data) + "&" + formField("EBusinessID", account.customer) + "&" +
                formField("RequestType", kKdniaoRequestType) + "&" +
                formField("DataSign", kdniaoDataSign(data, account.key)) + "&" + formField("DataType", "2");
    return call;
}

QueryResult kdniaoResult(const HttpReply& reply)
{
    const Json answer = parse(reply);
    if (!answer.is_object())
        return unreadable(reply);
    const std::string reason = text(answer, "Reason");
    const Json& success = member(answer, "Success");
    if (success.is_boolean() && success.get<bool>()) {
        const Json& traces = member(answer, "Traces");
        QueryResult result;
        result.outcome =
            traces.is_array() && !traces.empty() ? QueryOutcome::Rows : QueryOutcome::NoResultYet;
        result.serviceMessage = gbk(reason);
        if (traces.is_array())
            for (const Json& trace : traces) // oldest first already
                result.rows.push_back({gbk(text(trace, "AcceptTime")), gbk(text(trace, "AcceptStation"))});
        return result;
    }
    // The service names its refusals in words only.
    if (containsAny(reason, {"签名", "datasign", "ebusinessid", "用户id", "未授权", "认证"}))
        return outcome(QueryOutcome::BadKey, reason);
    if (containsAny(reason, {"次数", "余额", "额度", "套餐", "过期", "欠费"}))
        return outcome(QueryOutcome::QuotaUsedUp, reason);
    if (containsAny(reason, {"手机", "customername", "后四位"}))
        return outcome(QueryOutcome::PhoneNeeded, reason);
    if (containsAny(reason, {"不支持", "shippercode", "快递公司编码"}))
        return outcome(QueryOutcome::CarrierUnsupported, reason);
    return outcome(QueryOutcome::ServiceError, reason.empty() ? std::string("Success=false") : reason);
}

// ---- 17TRACK ----

std::string track17Body(std::string_view code, std::string_view numberUtf8)
{
    OrderedJson item;
    item["number"] = std::string(numberUtf8);
    item["carrier"] = std::stol(std::string(code));
    return OrderedJson::array({item}).dump();
}

HttpCall track17Call(const ProviderAccount& account, std::string_view path, std::string_view code,
                     std::string_view numberUtf8)
{
    HttpCall call;
    call.path = path;
    call.headers = {"Content-Type: application/json", "17token: " + account.key};
    call.body = track17Body(code, numberUtf8);
    return call;
}

namespace {

// From 17TRACK's published list of error codes. Its code for a used-up quota is not on that list as
// published; such an answer is known by its message.
constexpr long long kTrack17InvalidKey = -18010002;
constexpr long long kTrack17AccountDisabled = -18010004;
constexpr long long kTrack17Unauthorized = -18010005;
constexpr long long kTrack17AlreadyRegistered = -18019901;
constexpr long long kTrack17NotRegistered = -18019902;
constexpr long long kTrack17CarrierNotDetected = -18019903;
constexpr long long kTrack17NoInfoYet = -18019909;

QueryResult track17Refusal(long long code, const std::string& message)
{
    if (containsAny(message, {"quota"}))
        return outcome(QueryOutcome::QuotaUsedUp, message);
    switch (code) {
    case kTrack17InvalidKey:
    case kTrack17AccountDisabled:
    case kTrack17Unauthorized:
        return outcome(QueryOutcome::BadKey, message);
    case kTrack17NotRegistered:
    case kTrack17NoInfoYet:
        return outcome(QueryOutcome::NoResultYet, message);
    case kTrack17CarrierNotDetected:
        return outcome(QueryOutcome::NotFound, message);
    default:
        return outcome(QueryOutcome::ServiceError, message);
    }
}

// A refusal of the whole request (a bad token, a used-up quota), or nothing.
std::optional<QueryResult> track17RequestRefusal(const HttpReply& reply, const Json& answer)
{
    if (reply.status == 401)
        return outcome(QueryOutcome::BadKey, text(answer, "message"));
    const Json& code = member(answer, "code");
    if (code.is_number_integer() && code.get<long long>() == 0)
        return std::nullopt;
    const Json& errors = member(member(answer, "data"), "errors");
    const Json& first = errors.is_array() && !errors.empty() ? errors.front() : Json();
    const long long number = code.is_number_integer() ? code.get<long long>() : 0;
    return track17Refusal(number, text(first, "message"));
}

int digitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Seconds since 1970 in UTC of an ISO 8601 time "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)";
// a time without an offset counts as UTC. The smallest value for a text that is no such time, so that
// it comes first rather than in a place of chance.
long long isoInstant(std::string_view iso)
{
    constexpr long long kUnreadable = std::numeric_limits<long long>::min();
    const int year = digitsAt(iso, 0, 4);
    const int month = digitsAt(iso, 5, 2);
    const int day = digitsAt(iso, 8, 2);
    const int hour = digitsAt(iso, 11, 2);
    const int minute = digitsAt(iso, 14, 2);
    const int second = digitsAt(iso, 17, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || minute < 0 || second < 0 ||
        iso[4] != '-' || iso[7] != '-' || (iso[10] != 'T' && iso[10] != ' ') || iso[13] != ':' ||
        iso[16] != ':')
        return kUnreadable;
    std::size_t at = 19;
    if (at < iso.size() && iso[at] == '.')
        for (++at; at < iso.size() && iso[at] >= '0' && iso[at] <= '9';)
            ++at;
    long long offset = 0;
    if (at < iso.size() && (iso[at] == '+' || iso[at] == '-')) {
        const int offsetHours = digitsAt(iso, at + 1, 2);
        const int offsetMinutes = digitsAt(iso, at + 4, 2);
        if (offsetHours < 0 || offsetMinutes < 0 || iso[at + 3] != ':')
            return kUnreadable;
        offset = (iso[at] == '-' ? -1 : 1) * (offsetHours * 3600LL + offsetMinutes * 60LL);
    }
    // Days from the civil date (Howard Hinnant's days_from_civil).
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const long long days = era * 146097LL + dayOfEra - 719468;
    return days * 86400 + hour * 3600LL + minute * 60LL + second - offset;
}

} // namespace

bool track17RegisterAccepted(const HttpReply& reply, QueryResult& refusal)
{
    const Json answer = parse(reply);
    if (!answer.is_object()) {
        refusal = unreadable(reply);
        return false;
    }
    if (auto whole = track17RequestRefusal(reply, answer)) {
        refusal = *whole;
        return false;
    }
    const Json& rejected = member(member(answer, "data"), "rejected");
    if (rejected.is_array() && !rejected.empty()) {
        const Json& error = member(rejected.front(), "error");
        const Json& code = member(error, "code");
        const long long number = code.is_number_integer() ? code.get<long long>() : 0;
        if (number != kTrack17AlreadyRegistered) {
            refusal = track17Refusal(number, text(error, "message"));
            return false;
        }
    }
    return true;
}

QueryResult track17Result(const HttpReply& reply)
{
    const Json answer = parse(reply);
    if (!answer.is_object())
        return unreadable(reply);
    if (auto whole = track17RequestRefusal(reply, answer))
        return *whole;
    const Json& data = member(answer, "data");
    const Json& rejected = member(data, "rejected");
    if (rejected.is_array() && !rejected.empty()) {
        const Json& error = member(rejected.front(), "error");
        const Json& code = member(error, "code");
        return track17Refusal(code.is_number_integer() ? code.get<long long>() : 0, text(error, "message"));
    }
    const Json& accepted = member(data, "accepted");
    if (!accepted.is_array() || accepted.empty())
        return outcome(QueryOutcome::NoResultYet);
    struct Event
    {
        std::string time;
        std::string progress;
        long long instant;
    };
    std::vector<Event> events;
    const Json& providers = member(member(member(accepted.front(), "track_info"), "tracking"), "providers");
    if (providers.is_array())
        for (const Json& provider : providers) {
            const Json& list = member(provider, "events");
            if (!list.is_array())
                continue;
            // Each carrier lists its newest event first: read oldest first, so that events of one
            // instant keep their order.
            for (auto e = list.rbegin(); e != list.rend(); ++e) {
                std::string time = text(*e, "time_iso");
                const long long instant = isoInstant(time);
                if (time.size() > 10 && time[10] == 'T')
                    time[10] = ' ';
                const std::string location = text(*e, "location");
                std::string progress = text(*e, "description");
                if (!location.empty())
                    progress = "[" + location + "] " + progress;
                events.push_back({time, progress, instant});
            }
        }
    // The times are local to each event's place: a parcel from Shenzhen to New York crosses thirteen
    // hours of offsets, so the text of the times does not give their order.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.instant < b.instant; });
    QueryResult result;
    result.outcome = events.empty() ? QueryOutcome::NoResultYet : QueryOutcome::Rows;
    for (const Event& e : events)
        result.rows.push_back({gbk(e.time), gbk(e.progress)});
    return result;
}

bool needsPhoneTail(ProviderKind kind, std::string_view code)
{
    switch (kind) {
    case ProviderKind::Kuaidi100:
        return code == "shunfeng" || code == "zhongtong";
    case ProviderKind::Kdniao:
        return code == "SF";
    default:
        return false;
    }
}

} // namespace kuvona
