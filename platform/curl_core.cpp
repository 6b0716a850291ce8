#include "platform/curl_core.h"

#include <mutex>

#include "platform/cancel.h"

namespace kuvona {
namespace {

struct MultiDeleter
{
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

} // namespace

void ensureCurlGlobal()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlEasy makeCurlEasy()
{
    ensureCurlGlobal();
    return CurlEasy(curl_easy_init());
}

bool CurlHeaderList::add(const std::string& line)
{
    curl_slist* grown = curl_slist_append(m_list, line.c_str());
    if (!grown)
        return false;
    m_list = grown;
    return true;
}

CURLcode performCancellable(CURL* easy)
{
    if (cancellationRequested())
        return CURLE_ABORTED_BY_CALLBACK;
    // The multi interface lets this thread look at its stop flag between short waits; the progress
    // callback alone is called only about once a second while the server is silent.
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK)
        return CURLE_OUT_OF_MEMORY;
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    int running = 1;
    while (!cancellationRequested()) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
        if (!running) {
            int left = 0;
            result = CURLE_RECV_ERROR;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &left))
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                    result = message->data.result;
            break;
        }
        if (curl_multi_poll(multi.get(), nullptr, 0, kCurlStopPollMs, nullptr) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
    }
    curl_multi_remove_handle(multi.get(), easy);
    return result;
}

} // namespace kuvona
