#pragma once

// The tracking services a query can go to, behind one interface.
//
// The built-in service needs no key; the others are current services for which the user brings an
// account of their own. Whatever the service, a query of one number with one courier ends in one of
// the outcomes below, and rows always come oldest first.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kuvona {

struct Carrier;

enum class ProviderKind
{
    Ickd,      // the built-in service, no key
    Kuaidi100, // 快递100, real-time query
    Kdniao,    // 快递鸟, instant query
    Track17,   // 17TRACK API v2.2
};

inline constexpr ProviderKind kAllProviders[] = {ProviderKind::Ickd, ProviderKind::Kuaidi100,
                                                 ProviderKind::Kdniao, ProviderKind::Track17};

// The name in service.ini: "ickd", "kuaidi100", "kdniao", "17track".
std::string_view providerKey(ProviderKind kind);
// The provider named `key` (exact), or nothing.
std::optional<ProviderKind> providerFromKey(std::string_view key);
// The name shown to the user, GBK: "爱查快递（内置）", "快递100", "快递鸟", "17TRACK".
std::string providerDisplayName(ProviderKind kind);

// The user's account with the service. The key is a secret: it goes into signatures and headers
// only, never into a message, a log or a file other than service.ini.
struct ProviderAccount
{
    ProviderKind kind = ProviderKind::Ickd;
    std::string customer; // 快递100 customer, 快递鸟 EBusinessID; unused by the others
    std::string key;
    std::string phone; // the last four digits of the receiver's or sender's phone
};

// The courier's code with the service, or the empty text when the service does not serve it.
std::string_view providerCourierCode(ProviderKind kind, const Carrier& carrier);

struct TrackRow
{
    std::string time;     // GBK
    std::string progress; // GBK
};

enum class QueryOutcome
{
    Rows,               // rows, oldest first
    NotFound,           // the service does not know the number
    CarrierUnsupported, // the service does not serve the courier
    NoResultYet,        // known or plausible, but no progress recorded yet
    BadKey,             // the account or the key is wrong (a signature the service refused)
    QuotaUsedUp,        // the free quota or the paid balance is used up, or the key has expired
    PhoneNeeded,  // the courier needs the phone's last four digits and none were given or they were wrong
    NoAnswer,     // the service could not be reached or sent nothing usable
    ServiceError, // any other refusal; serviceMessage says what the service said
};

struct QueryResult
{
    QueryOutcome outcome = QueryOutcome::NoAnswer;
    std::vector<TrackRow> rows; // with Rows only
    std::string serviceMessage; // GBK, the service's own words where it gave any
};

// The text of the message box that tells the user an outcome other than Rows, GBK; it names the
// cause and the service.
std::string outcomeMessage(ProviderKind kind, const QueryResult& result);

// One HTTP POST to a service: the path on the service's host, the header lines, the body.
struct HttpCall
{
    std::string path;
    std::vector<std::string> headers;
    std::string body;
};

struct HttpReply
{
    bool answered = false; // false: no connection, a time-out, a stop, or no answer at all
    long status = 0;
    std::string body;
};

// Sends a call to the provider's host and returns what came back.
using HttpPoster = std::function<HttpReply(ProviderKind kind, const HttpCall& call)>;

class TrackingProvider
{
public:
    virtual ~TrackingProvider() = default;
    virtual ProviderKind kind() const = 0;
    // Queries `number` (GBK) for `carrier`. Runs on a worker; a stopped worker's query ends early
    // with NoAnswer.
    virtual QueryResult query(const Carrier& carrier, const std::string& number) = 0;
};

// A provider of the keyed services speaking through `post`. Null for ProviderKind::Ickd, whose
// query is a plain GET (query/http_get.h).
std::unique_ptr<TrackingProvider> makeKeyedProvider(const ProviderAccount& account, HttpPoster post);

} // namespace kuvona
