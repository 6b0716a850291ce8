#include "platform/wininet_win.h"
#include "query/http_get.h"

namespace kuvona {
namespace {

constexpr DWORD kConnectTimeoutMs = 15000;
constexpr DWORD kReceiveTimeoutMs = 30000;
constexpr DWORD kSendTimeoutMs = 30000;
constexpr std::size_t kReadChunk = 8192;

// WinINet names an IPv6 host without its brackets.
std::string connectHost(const std::string& host)
{
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

// A blank or a control byte would split or end the request line: such a URL is refused, not sent.
bool sendable(const std::string& target)
{
    for (const char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return false;
    return true;
}

} // namespace

std::string httpGetBytes(const std::string& url, std::size_t maxBodyBytes)
{
    const std::optional<UrlParts> parts = fetchableUrl(url);
    if (!parts)
        return {};
    const std::string target = requestTarget(*parts);
    if (!sendable(target))
        return {};
    HINTERNET internet = sharedSession(kLegacyUserAgent);
    if (!internet)
        return {};

    const std::string host = connectHost(parts->host);
    auto state = std::make_shared<WinInetTransfer>();
    state->connection.reset(InternetConnectA(internet, host.c_str(), static_cast<INTERNET_PORT>(parts->port),
                                             parts->userName.c_str(), parts->password.c_str(),
                                             INTERNET_SERVICE_HTTP, 0, 0));
    if (!state->connection)
        return {};

    // Every cache is bypassed both ways; no cookie is sent or kept, no dialog is ever shown.
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                  INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI;
    if (parts->scheme == "https")
        flags |= INTERNET_FLAG_SECURE;
    const char* accept[] = {"*/*", nullptr};
    state->request = HttpOpenRequestA(state->connection.get(), "GET", target.c_str(), "HTTP/1.0", nullptr,
                                      accept, flags, 0);
    if (!state->request)
        return {};
    setRequestTimeouts(state->request, kConnectTimeoutMs, kReceiveTimeoutMs, kSendTimeoutMs);

    const HINTERNET request = state->request;
    runUnlessStopped(state, [request, maxBodyBytes](WinInetTransfer& t) {
        static constexpr char kHeaders[] = "Accept: */*\r\n\r\n";
        if (HttpSendRequestA(request, kHeaders, sizeof kHeaders - 1, nullptr, 0))
            readBody(request, t, maxBodyBytes, kReadChunk);
        t.complete = true;
    });
    // After a stop, the bytes that came before it; the transfer adds nothing more.
    std::lock_guard lock(state->bodyMutex);
    return std::move(state->body);
}

} // namespace kuvona
