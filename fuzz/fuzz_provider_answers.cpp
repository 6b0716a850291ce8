// The keyed services' answers come from the network: any bytes give one outcome, rows exactly when
// the outcome is rows, and a message for every other outcome.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "query/provider.h"
#include "query/provider_protocols.h"

using namespace kuvona;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the reader, the second the HTTP status; the rest is the body.
    const int reader = data[0] % 4;
    HttpReply reply;
    reply.answered = true;
    reply.status = 200 + 100 * (data[1] % 4);
    reply.body.assign(reinterpret_cast<const char*>(data) + 2, size - 2);

    QueryResult result;
    ProviderKind kind = ProviderKind::Kuaidi100;
    switch (reader) {
    case 0:
        result = kuaidi100Result(reply);
        break;
    case 1:
        kind = ProviderKind::Kdniao;
        result = kdniaoResult(reply);
        break;
    case 2:
        kind = ProviderKind::Track17;
        result = track17Result(reply);
        break;
    case 3:
        kind = ProviderKind::Track17;
        if (track17RegisterAccepted(reply, result))
            return 0;
        if (result.outcome == QueryOutcome::Rows)
            std::abort(); // a refusal is never rows
        break;
    }
    if ((result.outcome == QueryOutcome::Rows) == result.rows.empty())
        std::abort();
    if (result.outcome != QueryOutcome::Rows && outcomeMessage(kind, result).empty())
        std::abort();
    return 0;
}
