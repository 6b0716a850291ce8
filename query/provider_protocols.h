#pragma once

// The three keyed services' requests and answers, as their public documents and official demo
// clients describe them. No network here: each function builds a call or reads a reply, so that the
// reference service and the tests can hold them against the same bytes.

#include <string>
#include <string_view>

#include "query/provider.h"

namespace kuvona {

// 快递100 real-time query: POST /poll/query.do, form fields customer, sign, param (UTF-8 JSON).
// sign = upper-case hex MD5 of param + key + customer, over the exact param bytes sent.
std::string kuaidi100Sign(std::string_view param, std::string_view key, std::string_view customer);
// The param JSON: com, num and, when given, phone.
std::string kuaidi100Param(std::string_view code, std::string_view numberUtf8, std::string_view phone);
HttpCall kuaidi100Call(const ProviderAccount& account, std::string_view code, std::string_view numberUtf8);
// The answer: data[] newest first with time and context, or {"result":false,"returnCode":…}.
QueryResult kuaidi100Result(const HttpReply& reply);

// 快递鸟 instant query: POST /Ebusiness/EbusinessOrderHandle.aspx, form fields RequestData,
// EBusinessID, RequestType, DataSign, DataType=2. DataSign = Base64 of the lower-case hex MD5 of
// RequestData + AppKey, URL-encoded in the form like every field.
std::string kdniaoDataSign(std::string_view requestData, std::string_view appKey);
std::string kdniaoRequestData(std::string_view code, std::string_view numberUtf8, std::string_view phone);
HttpCall kdniaoCall(const ProviderAccount& account, std::string_view code, std::string_view numberUtf8);
inline constexpr std::string_view kKdniaoRequestType = "1002";
// The answer: Success, Reason, State, Traces[] oldest first with AcceptTime and AcceptStation.
QueryResult kdniaoResult(const HttpReply& reply);

// 17TRACK v2.2: POST /track/v2.2/register, then /track/v2.2/gettrackinfo, both with the header
// "17token: KEY" and the body [{"number":…,"carrier":code}].
std::string track17Body(std::string_view code, std::string_view numberUtf8);
HttpCall track17Call(const ProviderAccount& account, std::string_view path, std::string_view code,
                     std::string_view numberUtf8);
inline constexpr std::string_view kTrack17RegisterPath = "/track/v2.2/register";
inline constexpr std::string_view kTrack17InfoPath = "/track/v2.2/gettrackinfo";
// Rows when the number was accepted; the refusal otherwise. A register answer that refuses the number
// only because it is registered already is no refusal.
QueryResult track17Result(const HttpReply& reply);
bool track17RegisterAccepted(const HttpReply& reply, QueryResult& refusal);

// The request paths of the three services, each on its own host.
inline constexpr std::string_view kKuaidi100Path = "/poll/query.do";
inline constexpr std::string_view kKdniaoPath = "/Ebusiness/EbusinessOrderHandle.aspx";

// Whether the service asks for the phone's last four digits with this courier.
bool needsPhoneTail(ProviderKind kind, std::string_view code);

} // namespace kuvona
