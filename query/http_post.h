#pragma once

// The keyed tracking services' HTTP POST.
//
// The real hosts are reached over HTTPS with the certificate and the host name verified. With
// KUVONA_QUERY_HOST set, every service's calls go over plain HTTP to that host, each on its own path:
// for the tests and the reference service only.

#include <string>

#include "query/provider.h"

namespace kuvona {

// "https://poll.kuaidi100.com", "https://api.kdniao.com", "https://api.17track.net", or
// "http://" + KUVONA_QUERY_HOST; the empty text when the variable is refused (common/hosts.h).
std::string providerBaseUrl(ProviderKind kind);

// Posts `call` to the provider's host. The body is kept up to httpMaxBodyBytes (query/http_get.h);
// a longer answer counts as no answer. 15 s to connect, 30 s without a byte, 60 s in all; a stop of
// the calling worker ends it at once. Redirects are not followed.
HttpReply postToProvider(ProviderKind kind, const HttpCall& call);

// The transfer of postToProvider to a full URL, with the same checks of the certificate and the host
// name. `caFile` names the certificates to trust in place of the system's, for the tests' own TLS
// server; it adds no way to turn the checks off.
HttpReply postToUrl(const std::string& url, const HttpCall& call, const std::string& caFile = {});

} // namespace kuvona
