#include <array>

#include "query/carrier_table.h"
#include "query/provider.h"

namespace kuvona {
namespace {

struct CourierCodes
{
    std::string_view kuaidi100;
    std::string_view kdniao;
    std::string_view track17; // 17TRACK's numeric carrier code, as text
};

// Row i is the courier at list position i (query/carrier_table.h). An empty code: the service does
// not serve the courier under any code its public documents name. 程光 is named by neither Chinese
// service; 17TRACK is used for the international couriers only.
// clang-format off
constexpr std::array<CourierCodes, kCarrierCount> kCodes{{
    {"zhongtong",      "ZTO",   ""},       // 中通
    {"tiantian",       "HHTT",  ""},       // 天天
    {"shentong",       "STO",   ""},       // 申通
    {"yunda",          "YD",    ""},       // 韵达
    {"huitongkuaidi",  "HTKY",  ""},       // 汇通
    {"yuantong",       "YTO",   ""},       // 圆通
    {"shunfeng",       "SF",    ""},       // 顺丰
    {"jd",             "JD",    ""},       // 京东
    {"ems",            "EMS",   "3013"},   // EMS
    {"quanfengkuaidi", "QFKD",  ""},       // 全峰
    {"zhaijisong",     "ZJS",   ""},       // 宅急送
    {"debangwuliu",    "DBL",   ""},       // 德邦
    {"",               "",      ""},       // 程光
    {"dhl",            "DHL",   "100001"}, // DHL
    {"ups",            "UPS",   "100002"}, // UPS
    {"usps",           "USPS",  "21051"},  // USPS
    {"fedex",          "FEDEX", "100003"}, // FedEx
    {"tnt",            "TNT",   "100004"}, // TNT
    {"youshuwuliu",    "UC",    ""},       // 优速
    {"guotongkuaidi",  "GTO",   ""},       // 国通
    {"kuaijiesudi",    "FAST",  ""},       // 快捷
}};
// clang-format on

} // namespace

std::string_view providerCourierCode(ProviderKind kind, const Carrier& carrier)
{
    if (carrier.index < 0 || carrier.index >= kCarrierCount)
        return {};
    const CourierCodes& codes = kCodes[static_cast<std::size_t>(carrier.index)];
    switch (kind) {
    case ProviderKind::Ickd:
        return carrier.code;
    case ProviderKind::Kuaidi100:
        return codes.kuaidi100;
    case ProviderKind::Kdniao:
        return codes.kdniao;
    case ProviderKind::Track17:
        return codes.track17;
    }
    return {};
}

} // namespace kuvona
