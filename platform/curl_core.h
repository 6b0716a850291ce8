#pragma once

// What every HTTP routine of the program shares on libcurl: the library's one-time set-up, the
// ownership of its handles, and a transfer that a stopped worker can abandon at once.
//
// Each routine keeps only its own options; this core decides nothing about the request itself.

#include <memory>
#include <string>

#include <curl/curl.h>

namespace kuvona {

// The browser identification the program has always sent (Internet Explorer 6 on Windows 2000).
inline constexpr const char* kLegacyUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// How long one wait for network activity may last before the stop flag is looked at again.
inline constexpr int kCurlStopPollMs = 20;

// libcurl's global state, set up once whichever thread asks first.
void ensureCurlGlobal();

struct CurlEasyDeleter
{
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// A fresh easy handle after the global set-up; null when libcurl is missing or out of memory.
CurlEasy makeCurlEasy();

// A header list that frees itself; the handle that points to it must not outlive it.
class CurlHeaderList
{
public:
    CurlHeaderList() = default;
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;
    ~CurlHeaderList() { curl_slist_free_all(m_list); }

    // False when libcurl could not take the line; the list is then unchanged.
    bool add(const std::string& line);
    curl_slist* get() const { return m_list; }

private:
    curl_slist* m_list = nullptr;
};

// Runs the transfer set up on `easy` on the calling thread. When the worker running on this thread is
// stopped (platform/cancel.h) the transfer is abandoned within about kCurlStopPollMs, whatever the
// server does; the result is then CURLE_ABORTED_BY_CALLBACK. A transfer asked for after the stop never
// starts. Body and header callbacks run as with curl_easy_perform.
CURLcode performCancellable(CURL* easy);

} // namespace kuvona
