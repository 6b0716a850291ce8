#include <algorithm>

#include "common/text.h"
#include "platform/cancel.h"
#include "platform/wininet_win.h"
#include "settings/http_request.h"
#include "settings/http_request_text.h"
#include "settings/url.h"

namespace kuvona {
namespace {

constexpr std::size_t kReadChunk = 512;

// Lets the calling thread's pending window messages be handled between reads.
void dispatchPendingMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

} // namespace

std::string httpRequest(const std::string& urlIn, const std::optional<std::string>& methodIn,
                        const std::optional<std::string>& proxyIn,
                        const std::optional<std::string>& extraHeadersIn,
                        const std::optional<std::string>& postDataIn, std::string* responseHeaders,
                        const HttpTimeouts& timeouts)
{
    const std::string url = bytesToText(urlIn);
    const std::string method = requestMethod(bytesToText(methodIn.value_or(std::string())));
    const std::string postData = bytesToText(postDataIn.value_or(std::string()));
    const bool isGet = method == "GET";
    const std::string h =
        completeRequestHeaders(bytesToText(extraHeadersIn.value_or(std::string())), url, isGet, postData);
    const std::string blanks(httpRequestHeaderBuffer, ' ');
    if (responseHeaders)
        *responseHeaders = blanks;

    int port = urlPort(url);
    if (port < 0 || port > 65535 || cancellationRequested())
        return {};
    if (port == 0) // INTERNET_INVALID_PORT_NUMBER: the service's default
        port = INTERNET_DEFAULT_HTTP_PORT;

    auto state = std::make_shared<WinInetTransfer>();
    const std::string proxyList = proxyIn ? "http=" + bytesToText(*proxyIn) : std::string();
    state->internet.reset(
        proxyIn ? InternetOpenA(kLegacyUserAgent, INTERNET_OPEN_TYPE_PROXY, proxyList.c_str(), "", 0)
                : InternetOpenA(kLegacyUserAgent, INTERNET_OPEN_TYPE_DIRECT, "", "", 0));
    if (!state->internet)
        return {};
    const std::string host = urlHost(url);
    state->connection.reset(InternetConnectA(state->internet.get(), host.c_str(),
                                             static_cast<INTERNET_PORT>(port), "", "", INTERNET_SERVICE_HTTP,
                                             0, 0));
    if (!state->connection)
        return {};
    state->request = HttpOpenRequestA(state->connection.get(), method.c_str(), urlPath(url).c_str(),
                                      "HTTP/1.1", nullptr, nullptr, INTERNET_FLAG_RELOAD, 0);
    if (!state->request)
        return {};
    setRequestTimeouts(state->request, static_cast<DWORD>(std::max(timeouts.connectMs, 0)),
                       static_cast<DWORD>(std::max(timeouts.receiveMs, 0)),
                       static_cast<DWORD>(std::max(timeouts.sendMs, 0)));

    auto headers = std::make_shared<std::string>(blanks);
    const HINTERNET request = state->request;
    const bool finished = runUnlessStopped(state, [request, h, postData = postData, isGet,
                                                   headers](WinInetTransfer& t) mutable {
        t.complete = true;
        // A failed send shows up as an empty body, and as no header block.
        const bool sent = isGet
                              ? HttpSendRequestA(request, h.c_str(), static_cast<DWORD>(h.size()), nullptr, 0)
                              : HttpSendRequestA(request, h.c_str(), static_cast<DWORD>(h.size()),
                                                 postData.empty() ? nullptr : postData.data(),
                                                 static_cast<DWORD>(postData.size()));
        if (!sent)
            return;
        readBody(request, t, httpRequestBodyLimit, kReadChunk, dispatchPendingMessages);
        char buffer[httpRequestHeaderBuffer];
        DWORD size = sizeof buffer;
        if (HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer, &size, nullptr))
            *headers = bytesToText(std::string(buffer, size));
    });
    if (!finished)
        return {};
    if (responseHeaders)
        *responseHeaders = *headers;
    return bytesToText(state->body);
}

} // namespace kuvona
