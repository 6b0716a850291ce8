#include "query/service_check.h"

#include "common/gbk.h"
#include "query/answer.h"
#include "query/carrier_table.h"
#include "query/extraction.h"
#include "query/http_get.h"
#include "query/http_post.h"
#include "query/query_url.h"

namespace kuvona {

SampleQuery sampleQuery(ProviderKind kind)
{
    switch (kind) {
    case ProviderKind::Ickd:
        return {"中通", "368726491023"};
    case ProviderKind::Kuaidi100:
    case ProviderKind::Kdniao:
        return {"圆通", "YT7000000000001"};
    case ProviderKind::Track17:
        return {"DHL", "1234567890"};
    }
    return {"中通", "368726491023"};
}

std::string checkServiceAccount(const ProviderAccount& account)
{
    const SampleQuery sample = sampleQuery(account.kind);
    const Carrier* carrier = carrierByName(gbk(sample.courierUtf8));
    if (!carrier)
        return {};
    QueryResult result;
    if (account.kind == ProviderKind::Ickd) {
        const std::string answer = answerText(httpGetBytes(buildQueryUrl(carrier->code, sample.number)));
        switch (classifyAnswer(answer)) {
        case AnswerKind::NumberNotFound:
            result.outcome = QueryOutcome::NotFound;
            break;
        case AnswerKind::CarrierUnsupported:
            result.outcome = QueryOutcome::CarrierUnsupported;
            break;
        case AnswerKind::ResultTable:
            result.outcome = answer.empty() ? QueryOutcome::NoAnswer : QueryOutcome::Rows;
            result.rows.resize(static_cast<std::size_t>(ResultCells(answer).rowCount()));
            break;
        }
    } else {
        result = makeKeyedProvider(account, &postToProvider)->query(*carrier, sample.number);
    }
    const std::string service = providerDisplayName(account.kind);
    const std::string asked = gbk("（样例：") + gbk(sample.courierUtf8) + " " + sample.number + gbk("）");
    switch (result.outcome) {
    case QueryOutcome::Rows:
        return gbk("测试成功：") + service + gbk("回答了 ") + std::to_string(result.rows.size()) +
               gbk(" 条物流信息。") + asked;
    case QueryOutcome::NotFound:
    case QueryOutcome::NoResultYet:
        return gbk("测试成功：") + service + gbk("接受了这个账号，样例单号没有物流信息。") + asked;
    default:
        return outcomeMessage(account.kind, result);
    }
}

} // namespace kuvona
