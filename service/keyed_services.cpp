#include "service/keyed_services.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "common/gbk.h"
#include "query/carrier_table.h"
#include "query/provider.h"
#include "query/provider_protocols.h"

namespace kuvona::service {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kNoResultNumber = "7000000000500";
constexpr const char* kQuotaNumber = "7000000000601";
constexpr const char* kPhoneNumber = "7000000000408";
constexpr const char* kOtherErrorNumber = "7000000000502";
// 17TRACK's published error list does not show the code of a used-up quota; the program knows that
// answer by its message, and this stand-in gives it a code of its own.
constexpr long long kTrack17QuotaPlaceholder = -18019999;

std::string field(const Form& form, const char* name)
{
    const auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
}

// The courier the service's own code names, through the code table the program uses.
const Carrier* courierByServiceCode(ProviderKind kind, const std::string& code)
{
    for (const Carrier& c : carrierTable())
        if (!code.empty() && providerCourierCode(kind, c) == code)
            return &c;
    return nullptr;
}

// The sample parcel of `numberUtf8` for the courier, with rows; null when there is none.
const Parcel* findParcel(const std::vector<Parcel>& parcels, const Carrier& carrier,
                         const std::string& numberUtf8)
{
    const std::string number = gbk(numberUtf8);
    const auto found = std::find_if(parcels.begin(), parcels.end(), [&](const Parcel& p) {
        return p.number == number && !p.rows.empty() && !p.rawBody &&
               (p.carrierCodes.empty() || std::find(p.carrierCodes.begin(), p.carrierCodes.end(),
                                                    carrier.code) != p.carrierCodes.end());
    });
    return found == parcels.end() ? nullptr : &*found;
}

KeyedReply json(const Json& value, int status = 200)
{
    return {status, value.dump()};
}

Json kuaidi100Error(const char* code, const char* message)
{
    return Json{{"result", false}, {"returnCode", code}, {"message", message}};
}

Json kdniaoRefusal(const std::string& businessId, const char* reason)
{
    return Json{{"EBusinessID", businessId}, {"Success", false}, {"Reason", reason}};
}

} // namespace

KeyedReply answerKuaidi100(const Form& form, const KeyedAccount& account, const std::vector<Parcel>& parcels)
{
    const std::string param = field(form, "param");
    const std::string customer = field(form, "customer");
    if (account.key.empty() || customer != account.customer ||
        field(form, "sign") != kuaidi100Sign(param, account.key, account.customer))
        return json(kuaidi100Error("503", "验证签名失败"));
    const auto request = nlohmann::json::parse(param, nullptr, false);
    if (!request.is_object() || !request.contains("com") || !request.contains("num") ||
        !request["com"].is_string() || !request["num"].is_string())
        return json(kuaidi100Error("400", "提交的数据不完整，或者贵公司没授权"));
    const Carrier* carrier = courierByServiceCode(ProviderKind::Kuaidi100, request["com"].get<std::string>());
    if (!carrier)
        return json(kuaidi100Error("400", "找不到对应公司"));
    const std::string number = request["num"].get<std::string>();
    const std::string phone = request.value("phone", std::string());
    if (number == kPhoneNumber ||
        (needsPhoneTail(ProviderKind::Kuaidi100, request["com"].get<std::string>()) && phone.empty()))
        return json(kuaidi100Error("408", "您提交的手机号码后四位不正确，请重新提交"));
    if (number == kQuotaNumber)
        return json(kuaidi100Error("601", "POLL:KEY已过期或查询次数已用完"));
    if (number == kOtherErrorNumber)
        return json(kuaidi100Error("502", "服务器错误"));
    const Parcel* parcel = number == kNoResultNumber ? nullptr : findParcel(parcels, *carrier, number);
    if (!parcel)
        return json(kuaidi100Error("500", "查询无结果，请隔段时间再查"));
    Json data = Json::array();
    // Newest first, as the service lists them.
    for (auto it = parcel->rows.rbegin(); it != parcel->rows.rend(); ++it) {
        const std::string time = utf8FromGbk(it->time);
        data.push_back({{"time", time}, {"ftime", time}, {"context", utf8FromGbk(it->progress)}});
    }
    return json(Json{{"message", "ok"},
                     {"nu", number},
                     {"ischeck", "1"},
                     {"com", request["com"]},
                     {"status", "200"},
                     {"state", "3"},
                     {"data", data}});
}

KeyedReply answerKdniao(const Form& form, const KeyedAccount& account, const std::vector<Parcel>& parcels)
{
    const std::string data = field(form, "RequestData");
    const std::string businessId = field(form, "EBusinessID");
    if (account.key.empty() || businessId != account.customer ||
        field(form, "DataSign") != kdniaoDataSign(data, account.key))
        return json(kdniaoRefusal(businessId, "数据签名验证失败"));
    if (field(form, "RequestType") != kKdniaoRequestType && field(form, "RequestType") != "8001")
        return json(kdniaoRefusal(businessId, "RequestType 不正确"));
    const auto request = nlohmann::json::parse(data, nullptr, false);
    const std::string shipper =
        request.is_object() ? request.value("ShipperCode", std::string()) : std::string();
    const std::string number =
        request.is_object() ? request.value("LogisticCode", std::string()) : std::string();
    const Carrier* carrier = courierByServiceCode(ProviderKind::Kdniao, shipper);
    if (!carrier)
        return json(kdniaoRefusal(businessId, "不支持的快递公司编码"));
    const std::string phone = request.value("CustomerName", std::string());
    if (number == kPhoneNumber || (needsPhoneTail(ProviderKind::Kdniao, shipper) && phone.empty()))
        return json(kdniaoRefusal(businessId, "顺丰单号需要提供 CustomerName（手机号后四位）"));
    if (number == kQuotaNumber)
        return json(kdniaoRefusal(businessId, "查询次数已用完，请充值或升级套餐"));
    if (number == kOtherErrorNumber)
        return json(kdniaoRefusal(businessId, "系统繁忙，请稍后再试"));
    const Parcel* parcel = number == kNoResultNumber ? nullptr : findParcel(parcels, *carrier, number);
    Json traces = Json::array();
    if (parcel)
        for (const ParcelRow& row : parcel->rows) // oldest first, as the service lists them
            traces.push_back(
                {{"AcceptTime", utf8FromGbk(row.time)}, {"AcceptStation", utf8FromGbk(row.progress)}});
    Json answer{{"EBusinessID", businessId}, {"ShipperCode", shipper},      {"LogisticCode", number},
                {"Success", true},           {"State", parcel ? "3" : "0"}, {"Traces", traces}};
    if (!parcel)
        answer["Reason"] = "暂无轨迹信息";
    return json(answer);
}

namespace {

Json track17Error(long long code, const char* message)
{
    Json error;
    error["code"] = code;
    error["message"] = message;
    return error;
}

// A refusal of the whole request: the code at the top and the reason under data.errors.
Json track17Refusal(long long code, const char* message)
{
    Json answer;
    answer["code"] = code;
    answer["data"]["errors"] = Json::array({track17Error(code, message)});
    return answer;
}

// An answer about the one number asked: accepted with `item`, or rejected with `error`.
Json track17Answer(const Json& accepted, const Json& rejected)
{
    Json answer;
    answer["code"] = 0;
    answer["data"]["accepted"] = accepted.is_null() ? Json::array() : Json::array({accepted});
    answer["data"]["rejected"] = rejected.is_null() ? Json::array() : Json::array({rejected});
    return answer;
}

} // namespace

KeyedReply answerTrack17(bool infoRequest, const std::string& token, const std::string& body,
                         const KeyedAccount& account, const std::vector<Parcel>& parcels)
{
    if (account.key.empty() || token != account.key)
        return json(track17Refusal(-18010002, "Invalid security key."), 401);
    const auto request = nlohmann::json::parse(body, nullptr, false);
    if (!request.is_array() || request.empty() || !request[0].is_object())
        return json(track17Refusal(-18010204, "Request body is invalid."));
    const std::string number = request[0].value("number", std::string());
    const long long code = request[0].value("carrier", 0LL);
    if (number == kQuotaNumber)
        return json(track17Refusal(kTrack17QuotaPlaceholder, "Quota is insufficient."));
    if (number == kOtherErrorNumber)
        return json(track17Refusal(-18010003, "Internal service error. Please try again later."));
    const auto rejected = [&](long long errorCode, const char* message) {
        Json item;
        item["number"] = number;
        item["error"] = track17Error(errorCode, message);
        return json(track17Answer(Json(), item));
    };
    const Carrier* carrier = courierByServiceCode(ProviderKind::Track17, std::to_string(code));
    if (!carrier)
        return rejected(-18019903, "The carrier cannot be detected.");
    Json item;
    item["number"] = number;
    item["carrier"] = code;
    if (!infoRequest)
        return json(track17Answer(item, Json()));
    const Parcel* parcel = number == kNoResultNumber ? nullptr : findParcel(parcels, *carrier, number);
    if (!parcel)
        return rejected(-18019909, "No tracking information at this time.");
    Json events = Json::array();
    // Newest first, as the service lists them.
    for (auto it = parcel->rows.rbegin(); it != parcel->rows.rend(); ++it) {
        std::string time = utf8FromGbk(it->time);
        if (time.size() > 10 && time[10] == ' ')
            time[10] = 'T';
        Json event;
        event["time_iso"] = time + "+08:00";
        event["description"] = utf8FromGbk(it->progress);
        event["location"] = "";
        events.push_back(event);
    }
    Json provider;
    provider["provider"]["key"] = code;
    provider["events"] = events;
    item["track_info"]["tracking"]["providers"] = Json::array({provider});
    return json(track17Answer(item, Json()));
}

} // namespace kuvona::service
