#pragma once

// The built-in service's GET as the reference service on loopback receives it, shared by the QTest
// test on Linux (libcurl) and the GoogleTest test of the Windows build (WinINet).

#include <string>
#include <vector>

namespace kuvona::test::cases {

// The query of this courier and number, and the request line it must arrive as.
inline constexpr const char* kGetCourier = "zhongtong";
inline constexpr const char* kGetNumber = "368726491023";
inline constexpr const char* kGetRequestLine =
    "GET /?id=581720&secret=7b1e04c9a2d85f36e0c4b97a1d3f2e58&com=zhongtong&nu=368726491023&type=html "
    "HTTP/1.0";

// The header lines every build sends besides Host: the old browser's user agent, one Accept line and
// what keeps caches out of the way.
inline const std::vector<std::string>& getHeaderLines()
{
    static const std::vector<std::string> lines = {
        "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)",
        "Accept: */*",
        "Pragma: no-cache",
    };
    return lines;
}

// The body is the answer whatever the status.
struct GetBodyCase
{
    const char* name;
    const char* path;
    const char* bodyUtf8; // the service sends it in GBK
};
inline const std::vector<GetBodyCase>& getBodyCases()
{
    // clang-format off
    static const std::vector<GetBodyCase> rows = {
        {"404 not found text", "/status?code=404&body=%E5%8D%95%E5%8F%B7%E4%B8%8D%E5%AD%98%E5%9C%A8", "单号不存在"},
        {"500 page",           "/status?code=500&body=oops",                                        "oops"},
        {"204 nothing",        "/status?code=204",                                                  ""},
        {"version file",       "/soft/updata.gif",                                                  "9.9"},
        {"302 relative",       "/r?to=/soft/updata.gif",                                            "9.9"},
        {"301",                "/r?code=301&to=/soft/updata.gif",                                   "9.9"},
        {"303",                "/r?code=303&to=/soft/updata.gif",                                   "9.9"},
        {"307",                "/r?code=307&to=/soft/updata.gif",                                   "9.9"},
        {"twice",              "/r?to=%2Fr%3Fto%3D%2Fsoft%2Fupdata.gif",                            "9.9"},
    };
    // clang-format on
    return rows;
}

} // namespace kuvona::test::cases
