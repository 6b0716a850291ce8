#pragma once

// The request text of httpRequest (settings/http_request.h), the same whichever library sends it.

#include <string>

namespace kuvona {

// The verb sent for `method`: "GET" unless its upper-case form is "POST", else `method` unchanged.
std::string requestMethod(const std::string& method);

// `extraHeaders` completed with the lines the caller did not give (Accept, Referer, Accept-Language,
// each searched without regard to ASCII case) and, for a POST with a body, Content-Type and
// Content-Length.
std::string completeRequestHeaders(std::string extraHeaders, const std::string& url, bool isGet,
                                   const std::string& postData);

} // namespace kuvona
