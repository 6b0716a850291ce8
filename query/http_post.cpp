#include "query/http_post.h"

#include "platform/curl_core.h"
#include "query/http_get.h"

namespace kuvona {
namespace {

constexpr long kConnectTimeoutSeconds = 15;
constexpr long kLowSpeedTimeSeconds = 30;
constexpr long kTotalTimeoutSeconds = 60;

struct Received
{
    std::string body;
    bool overflow = false;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* received = static_cast<Received*>(user);
    const std::size_t length = size * count;
    if (length > httpMaxBodyBytes - received->body.size()) {
        received->overflow = true;
        return 0; // ends the transfer
    }
    received->body.append(data, length);
    return length;
}

} // namespace

HttpReply postToProvider(ProviderKind kind, const HttpCall& call)
{
    const std::string base = providerBaseUrl(kind);
    if (base.empty())
        return {};
    return postToUrl(base + call.path, call);
}

HttpReply postToUrl(const std::string& url, const HttpCall& call, const std::string& caFile)
{
    const CurlEasy easy = makeCurlEasy();
    CurlHeaderList headers;
    bool listOk = true;
    for (const std::string& line : call.headers)
        listOk = listOk && headers.add(line);
    listOk = listOk && headers.add("Expect:");
    if (!easy || !listOk)
        return {};

    Received received;
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, call.body.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Kuvona");
    // Stated although they are libcurl's defaults: a service's key must never reach a host that
    // could not prove its name.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kLowSpeedTimeSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &received);

    HttpReply reply;
    if (performCancellable(h) != CURLE_OK || received.overflow)
        return reply;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.answered = reply.status != 0;
    reply.body = std::move(received.body);
    return reply;
}

} // namespace kuvona
