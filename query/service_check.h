#pragma once

// The settings dialog's "测试": one query of a sample number with the account as entered, told in
// words the user can act on.

#include <string>

#include "query/provider.h"

namespace kuvona {

// The courier (display name, GBK) and number the check asks about, for the service of `kind`: a
// courier the service serves, and a number of the right shape for it.
struct SampleQuery
{
    const char* courierUtf8;
    const char* number;
};
SampleQuery sampleQuery(ProviderKind kind);

// Runs the sample query against the service and returns the message to show, GBK. An answer that
// the service accepted (rows, or no record of the sample number) means the account works; any
// refusal is the same message a query would show. Runs on a worker: it waits for the network.
std::string checkServiceAccount(const ProviderAccount& account);

} // namespace kuvona
