#include <cstdlib>

#include "common/hosts.h"
#include "query/http_post.h"

namespace kuvona {
namespace {

std::string_view realHost(ProviderKind kind)
{
    switch (kind) {
    case ProviderKind::Kuaidi100:
        return "poll.kuaidi100.com";
    case ProviderKind::Kdniao:
        return "api.kdniao.com";
    case ProviderKind::Track17:
        return "api.17track.net";
    case ProviderKind::Ickd:
        break;
    }
    return {};
}

} // namespace

std::string providerBaseUrl(ProviderKind kind)
{
    const char* overridden = std::getenv("KUVONA_QUERY_HOST");
    const std::string host = hostFromEnvironment("KUVONA_QUERY_HOST", realHost(kind));
    if (host.empty())
        return {};
    return (overridden && *overridden ? "http://" : "https://") + host;
}

} // namespace kuvona
