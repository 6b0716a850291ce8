#include "query/http_get.h"

#include "platform/curl_core.h"

namespace kuvona {
namespace {

constexpr long kConnectTimeoutSeconds = 15;
constexpr long kLowSpeedTimeSeconds = 30;
constexpr long kMaxRedirects = 10;

struct Transfer
{
    std::string body;
    std::size_t maxBody = httpMaxBodyBytes;
};

std::size_t onBodyBytes(char* data, std::size_t size, std::size_t count, void* userData)
{
    auto* transfer = static_cast<Transfer*>(userData);
    const std::size_t length = size * count;
    const std::size_t room = transfer->maxBody - transfer->body.size();
    if (length > room) {
        transfer->body.append(data, room);
        return 0; // anything but `length` ends the transfer; the bytes kept so far stay
    }
    transfer->body.append(data, length);
    return length;
}

} // namespace

std::string httpGetBytes(const std::string& url, std::size_t maxBodyBytes)
{
    const std::optional<UrlParts> parts = fetchableUrl(url);
    if (!parts)
        return {};

    // Credentials go through their own options so that the URL handed to libcurl carries none. The
    // scheme's own port is left out so that the Host header and a proxy see the name as written.
    const bool defaultPort = parts->port == (parts->scheme == "https" ? 443 : 80);
    std::string fetchUrl = parts->scheme;
    fetchUrl += "://";
    fetchUrl += parts->host;
    if (!defaultPort) {
        fetchUrl += ':';
        fetchUrl += std::to_string(parts->port);
    }
    fetchUrl += requestTarget(*parts);

    // The header list outlives the handle that points to it.
    CurlHeaderList headers;
    for (const char* line : {"Accept: */*", "Pragma: no-cache", "Cache-Control: no-cache"})
        if (!headers.add(line))
            return {};

    const CurlEasy easy = makeCurlEasy();
    if (!easy)
        return {};

    Transfer transfer;
    transfer.maxBody = maxBodyBytes;

    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, fetchUrl.c_str());
    if (!parts->userName.empty())
        curl_easy_setopt(h, CURLOPT_USERNAME, parts->userName.c_str());
    if (!parts->password.empty())
        curl_easy_setopt(h, CURLOPT_PASSWORD, parts->password.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(h, CURLOPT_USERAGENT, kLegacyUserAgent);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // CURLOPT_PROXY stays unset: libcurl then takes the proxy from the environment, as the system's
    // preconfigured proxy settings.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kLowSpeedTimeSeconds);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBodyBytes);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    performCancellable(h);
    return std::move(transfer.body);
}

} // namespace kuvona
