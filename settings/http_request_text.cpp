#include "settings/http_request_text.h"

#include "common/text.h"
#include "settings/http_request.h"

namespace kuvona {
namespace {

bool containsIgnoringCase(const std::string& text, const char* sought)
{
    return findText(text, sought, 1, true) != -1;
}

} // namespace

std::string requestMethod(const std::string& method)
{
    std::string upper = method;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper == "POST" ? method : std::string("GET");
}

std::string completeRequestHeaders(std::string h, const std::string& url, bool isGet,
                                   const std::string& postData)
{
    if (!containsIgnoringCase(h, "Accept: "))
        h += std::string("Accept: ") + httpRequestDefaultAccept + "\r\n";
    if (!containsIgnoringCase(h, "Referer: "))
        h += "Referer: " + url + "\r\n";
    if (!containsIgnoringCase(h, "Accept-Language: "))
        h += "Accept-Language: zh-cn\r\n";
    if (!isGet && !postData.empty()) {
        h += "Content-Type: application/x-www-form-urlencoded\r\n";
        h += "Content-Length: " + std::to_string(postData.size()) + "\r\n";
    }
    return h;
}

} // namespace kuvona
