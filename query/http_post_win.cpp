#include "platform/wininet_win.h"
#include "query/http_get.h"
#include "query/http_post.h"

namespace kuvona {
namespace {

constexpr DWORD kConnectTimeoutMs = 15000;
constexpr DWORD kReceiveTimeoutMs = 30000;
constexpr DWORD kSendTimeoutMs = 30000;
constexpr unsigned kTotalTimeoutMs = 60000;
constexpr std::size_t kReadChunk = 8192;

} // namespace

HttpReply postToProvider(ProviderKind kind, const HttpCall& call)
{
    const std::string base = providerBaseUrl(kind);
    if (base.empty())
        return {};
    const std::optional<UrlParts> parts = splitUrl(base + call.path);
    HINTERNET internet = sharedSession("Kuvona");
    if (!parts || !internet)
        return {};

    auto state = std::make_shared<WinInetTransfer>();
    state->connection.reset(InternetConnectA(internet, parts->host.c_str(),
                                             static_cast<INTERNET_PORT>(parts->port), nullptr, nullptr,
                                             INTERNET_SERVICE_HTTP, 0, 0));
    if (!state->connection)
        return {};
    // A service's key must never reach a host that could not prove its name: no flag here lowers
    // WinINet's certificate and host-name checks, and a redirect is not followed.
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES |
                  INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_UI;
    if (parts->scheme == "https")
        flags |= INTERNET_FLAG_SECURE;
    state->request = HttpOpenRequestA(state->connection.get(), "POST", requestTarget(*parts).c_str(),
                                      "HTTP/1.1", nullptr, nullptr, flags, 0);
    if (!state->request)
        return {};
    setRequestTimeouts(state->request, kConnectTimeoutMs, kReceiveTimeoutMs, kSendTimeoutMs);

    std::string headers;
    for (const std::string& line : call.headers)
        headers += line + "\r\n";
    auto reply = std::make_shared<HttpReply>();
    const HINTERNET request = state->request;
    const bool finished = runUnlessStopped(
        state,
        [request, reply, headers, body = call.body](WinInetTransfer& t) mutable {
            t.complete = true;
            if (!HttpSendRequestA(request, headers.c_str(), static_cast<DWORD>(headers.size()), body.data(),
                                  static_cast<DWORD>(body.size())))
                return;
            DWORD status = 0;
            DWORD size = sizeof status;
            if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                                nullptr))
                return;
            // A longer answer counts as no answer.
            if (!readBody(request, t, httpMaxBodyBytes, kReadChunk))
                return;
            reply->status = static_cast<long>(status);
            reply->answered = status != 0;
            std::lock_guard lock(t.bodyMutex);
            reply->body = std::move(t.body);
        },
        kTotalTimeoutMs);
    if (!finished)
        return {};
    return std::move(*reply);
}

} // namespace kuvona
