#include "platform/cancel.h"
#include "query/http_get.h"

// What both builds' GET share: the URL split (the parts and their buffer limits are the request's,
// whatever library sends it) and the default body cap.

namespace kuvona {
namespace {

constexpr std::size_t kHostBufferSize = 256;
constexpr std::size_t kPathBufferSize = 2048;
constexpr std::size_t kCredentialBufferSize = 128;

bool fits(const std::string& part, std::size_t bufferSize)
{
    return part.size() < bufferSize; // one byte stays for the terminating zero
}

std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

} // namespace

std::optional<UrlParts> splitUrl(std::string_view url)
{
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::nullopt;
    UrlParts parts;
    parts.scheme = lowerAscii(url.substr(0, schemeEnd));
    if (parts.scheme == "http")
        parts.port = 80;
    else if (parts.scheme == "https")
        parts.port = 443;
    else
        return std::nullopt;

    const std::string_view afterScheme = url.substr(schemeEnd + 3);
    const std::size_t authorityEnd = afterScheme.find_first_of("/?#");
    std::string_view authority = afterScheme.substr(0, authorityEnd);
    const std::string_view rest =
        authorityEnd == std::string_view::npos ? std::string_view() : afterScheme.substr(authorityEnd);

    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        const std::size_t colon = userInfo.find(':');
        parts.userName = std::string(userInfo.substr(0, colon));
        if (colon != std::string_view::npos)
            parts.password = std::string(userInfo.substr(colon + 1));
        authority = authority.substr(at + 1);
    }

    std::string_view portText;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        parts.host = std::string(authority.substr(0, close + 1));
        const std::string_view tail = authority.substr(close + 1);
        if (!tail.empty()) {
            if (tail.front() != ':')
                return std::nullopt;
            portText = tail.substr(1);
        }
    } else {
        const std::size_t colon = authority.rfind(':');
        parts.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos)
            portText = authority.substr(colon + 1);
    }
    if (parts.host.empty())
        return std::nullopt;
    if (!portText.empty()) {
        if (portText.size() > 5)
            return std::nullopt;
        int port = 0;
        for (char c : portText) {
            if (c < '0' || c > '9')
                return std::nullopt;
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535)
            return std::nullopt;
        parts.port = port;
    }

    if (rest.empty() || rest.front() != '/')
        parts.pathWithQuery.push_back('/');
    parts.pathWithQuery.append(rest);

    if (!fits(parts.host, kHostBufferSize) || !fits(parts.pathWithQuery, kPathBufferSize) ||
        !fits(parts.userName, kCredentialBufferSize) || !fits(parts.password, kCredentialBufferSize))
        return std::nullopt;
    return parts;
}

std::string requestTarget(const UrlParts& parts)
{
    return parts.pathWithQuery.substr(0, parts.pathWithQuery.find('#'));
}

std::optional<UrlParts> fetchableUrl(const std::string& url)
{
    if (url.empty() || cancellationRequested())
        return std::nullopt;
    return splitUrl(url);
}

std::string httpGetBytes(const std::string& url)
{
    return httpGetBytes(url, httpMaxBodyBytes);
}

} // namespace kuvona
