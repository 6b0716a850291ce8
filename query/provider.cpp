#include "query/provider.h"

#include "common/gbk.h"
#include "platform/cancel.h"
#include "query/carrier_table.h"
#include "query/provider_protocols.h"

namespace kuvona {

std::string_view providerKey(ProviderKind kind)
{
    switch (kind) {
    case ProviderKind::Ickd:
        return "ickd";
    case ProviderKind::Kuaidi100:
        return "kuaidi100";
    case ProviderKind::Kdniao:
        return "kdniao";
    case ProviderKind::Track17:
        return "17track";
    }
    return "ickd";
}

std::optional<ProviderKind> providerFromKey(std::string_view key)
{
    for (ProviderKind kind : kAllProviders)
        if (providerKey(kind) == key)
            return kind;
    return std::nullopt;
}

std::string providerDisplayName(ProviderKind kind)
{
    switch (kind) {
    case ProviderKind::Ickd:
        return gbk("爱查快递（内置）");
    case ProviderKind::Kuaidi100:
        return gbk("快递100");
    case ProviderKind::Kdniao:
        return gbk("快递鸟");
    case ProviderKind::Track17:
        return "17TRACK";
    }
    return {};
}

std::string outcomeMessage(ProviderKind kind, const QueryResult& result)
{
    const std::string service = providerDisplayName(kind);
    const std::string said =
        result.serviceMessage.empty() ? std::string() : gbk("\r\n\r\n服务的回答：") + result.serviceMessage;
    switch (result.outcome) {
    case QueryOutcome::Rows:
        return {};
    case QueryOutcome::NotFound:
        return gbk("你输入的运单号码不存在！");
    case QueryOutcome::CarrierUnsupported:
        return gbk("你选择的物流公司已经不支持！");
    case QueryOutcome::NoResultYet:
        return service + gbk("暂时还没有这个单号的物流信息，请稍后再查。") + said;
    case QueryOutcome::BadKey:
        // 17TRACK knows its users by the key alone; the others by an account and its key.
        return service +
               gbk(kind == ProviderKind::Track17 ? "拒绝了查询：密钥不对。"
                                                 : "拒绝了查询：客户编号或密钥不对。") +
               gbk("请在“文件 → 查询服务”中检查。") + said;
    case QueryOutcome::QuotaUsedUp:
        return service + gbk("的查询额度已用完，或密钥已过期。请到") + service +
               gbk("的网站查看额度或续费。") + said;
    case QueryOutcome::PhoneNeeded:
        return service +
               gbk("查询这家快递公司需要收件人或寄件人手机号的后四位。请在“文件 → 查询服务”中填写。") + said;
    case QueryOutcome::NoAnswer:
        return gbk("没有连上") + service + gbk("，请检查网络后再试。");
    case QueryOutcome::ServiceError:
        return service + gbk("返回了错误。") + said;
    }
    return {};
}

namespace {

class KeyedProvider : public TrackingProvider
{
public:
    KeyedProvider(ProviderAccount account, HttpPoster post)
        : m_account(std::move(account)), m_post(std::move(post))
    {}

    ProviderKind kind() const override { return m_account.kind; }

    QueryResult query(const Carrier& carrier, const std::string& number) override
    {
        const std::string_view code = providerCourierCode(m_account.kind, carrier);
        if (code.empty())
            return result(QueryOutcome::CarrierUnsupported);
        if (needsPhoneTail(m_account.kind, code) && m_account.phone.empty())
            return result(QueryOutcome::PhoneNeeded);
        const std::string numberUtf8 = utf8FromGbk(number);
        switch (m_account.kind) {
        case ProviderKind::Kuaidi100:
            return kuaidi100Result(send(kuaidi100Call(m_account, code, numberUtf8)));
        case ProviderKind::Kdniao:
            return kdniaoResult(send(kdniaoCall(m_account, code, numberUtf8)));
        case ProviderKind::Track17: {
            // A number is followed only once registered; registering it again is refused harmlessly.
            QueryResult refusal;
            if (!track17RegisterAccepted(send(track17Call(m_account, kTrack17RegisterPath, code, numberUtf8)),
                                         refusal))
                return refusal;
            return track17Result(send(track17Call(m_account, kTrack17InfoPath, code, numberUtf8)));
        }
        case ProviderKind::Ickd:
            break;
        }
        return result(QueryOutcome::NoAnswer);
    }

private:
    static QueryResult result(QueryOutcome outcome)
    {
        QueryResult r;
        r.outcome = outcome;
        return r;
    }

    HttpReply send(const HttpCall& call)
    {
        if (cancellationRequested())
            return {};
        return m_post(m_account.kind, call);
    }

    ProviderAccount m_account;
    HttpPoster m_post;
};

} // namespace

std::unique_ptr<TrackingProvider> makeKeyedProvider(const ProviderAccount& account, HttpPoster post)
{
    if (account.kind == ProviderKind::Ickd)
        return nullptr;
    return std::make_unique<KeyedProvider>(account, std::move(post));
}

} // namespace kuvona
