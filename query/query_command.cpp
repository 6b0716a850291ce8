#include "query/query_command.h"

#include "common/gbk.h"
#include "common/text.h"
#include "platform/cancel.h"
#include "platform/controls.h"
#include "platform/message_box.h"
#include "platform/worker.h"
#include "query/answer.h"
#include "query/carrier_table.h"
#include "query/extraction.h"
#include "query/http_get.h"
#include "query/http_post.h"
#include "query/provider.h"
#include "query/query_url.h"
#include "state/shared_state.h"

namespace kuvona {
namespace {

std::function<void()>& autoSaveStep()
{
    static std::function<void()> step;
    return step;
}

std::function<ProviderAccount()>& accountSource()
{
    static std::function<ProviderAccount()> source;
    return source;
}

// The controls the query commands read and write; the toolkit behind them is the window's.
CommandControls& controls()
{
    return mainControls().commands;
}

void enableQueryButton()
{
    if (auto* button = controls().queryButton)
        button->setDisabled(false);
}

// The worker's view of the controls: each call is one access carried out by the user-interface
// thread while the worker waits. The window may be gone by then; an access to it does nothing.
std::string readNumberOnUi()
{
    std::string number;
    runOnUiThread([&number] {
        if (auto* edit = controls().number)
            number = edit->content();
    });
    return number;
}

template <typename F> void onProgressList(F&& op)
{
    runOnUiThread([&op] {
        if (auto* list = controls().progressList)
            op(*list);
    });
}

// Fills the rows one by one with the pause after each, whatever service they came from. `nextRow`
// gives a row's time and progress text, converted for the list here, off the user-interface thread:
// a cell of a hostile answer can hold megabytes.
template <typename NextRow> void fillProgressList(int rows, NextRow&& nextRow)
{
    for (int i = 1; i <= rows; ++i) {
        const auto [time, progress] = nextRow();
        // The row's accesses (append, then its three cells) run in order as one hand-over: each
        // hand-over waits for the user-interface thread, and one per row keeps the rows' rhythm
        // close to the pause even when that thread is busy.
        onProgressList([i, &time, &progress](ReportList& list) {
            const int row = list.appendRow(integerToText(i));
            list.setCellText(row, 1, time);
            list.setCellText(row, 2, progress);
        });
        if (!sleepUnlessCancelled(kRowPauseMs))
            throw WorkerStopped{};
    }
}

void fillProgressList(std::string answer)
{
    ResultCells cells(std::move(answer));
    fillProgressList(cells.rowCount(), [&cells] {
        ControlText time(cells.nextCell());
        ControlText progress(cells.nextCell());
        return std::pair(std::move(time), std::move(progress));
    });
}

void fillProgressList(const std::vector<TrackRow>& rows)
{
    std::size_t next = 0;
    fillProgressList(static_cast<int>(rows.size()), [&rows, &next] {
        const TrackRow& row = rows[next++];
        return std::pair(ControlText(row.time), ControlText(row.progress));
    });
}

// The built-in service: one GET, and its answer's table cells.
void queryBuiltIn(const std::string& code, const std::string& number)
{
    std::string answer = answerText(httpGetBytes(buildQueryUrl(code, number)));
    if (cancellationRequested())
        throw WorkerStopped{};
    switch (classifyAnswer(answer)) {
    case AnswerKind::NumberNotFound:
        messageBox(gbk("你输入的运单号码不存在！"), gbk("温馨提示"), BoxOk);
        break;
    case AnswerKind::CarrierUnsupported:
        messageBox(gbk("你选择的物流公司已经不支持！"), gbk("温馨提示"), BoxOk);
        break;
    case AnswerKind::ResultTable:
        fillProgressList(std::move(answer));
        break;
    }
}

// A keyed service: rows only from an answer that has them; every other outcome is one message box.
void queryKeyed(const ProviderAccount& account, const Carrier& carrier, const std::string& number)
{
    const std::unique_ptr<TrackingProvider> provider = makeKeyedProvider(account, &postToProvider);
    const QueryResult result = provider->query(carrier, number);
    if (cancellationRequested())
        throw WorkerStopped{};
    if (result.outcome == QueryOutcome::Rows)
        fillProgressList(result.rows);
    else
        messageBox(outcomeMessage(account.kind, result), gbk("温馨提示"), BoxOk);
}

} // namespace

const Carrier* firstTickedCarrier()
{
    auto* carriers = controls().carriers;
    if (!carriers)
        return nullptr;
    for (int i = 0; i < kCarrierCount; ++i)
        if (carriers->isChecked(i))
            return carrierByIndex(i);
    return nullptr;
}

bool selectCarrierByName(const std::string& gbkName)
{
    auto* carriers = controls().carriers;
    const Carrier* carrier = carrierByName(gbkName);
    if (!carriers || !carrier)
        return false;
    // 24 positions, as many as the courier settings know; those the list lacks are skipped.
    for (int i = 0; i < 24; ++i)
        carriers->setChecked(i, false);
    carriers->setChecked(carrier->index, true);
    carriers->setCurrentSelection(carrier->index);
    return true;
}

void setAutoSaveStep(std::function<void()> step)
{
    autoSaveStep() = std::move(step);
}

void setServiceAccountSource(std::function<ProviderAccount()> source)
{
    accountSource() = std::move(source);
}

ProviderAccount currentServiceAccount()
{
    return accountSource() ? accountSource()() : ProviderAccount{};
}

void startQuery()
{
    CommandControls& c = controls();
    if (!c.queryButton || !c.number || !c.carriers)
        return;
    c.queryButton->setDisabled(true);
    const std::string number = c.number->content();
    if (number.empty()) {
        messageBox(gbk("请输入欲查询的快递单号！"), gbk("提示"), BoxOk);
        enableQueryButton();
        return;
    }
    c.number->setContent(trimBlanks(number));
    if (c.carriers->currentSelection() < 0) {
        messageBox(gbk("请选择欲查询的快递公司！"), gbk("提示"), BoxOk);
        enableQueryButton();
        return;
    }
    if (c.autoSaveAction && c.autoSaveAction->checked() && autoSaveStep())
        autoSaveStep()();
    const Carrier* carrier = firstTickedCarrier();
    if (!carrier) {
        enableQueryButton();
        return;
    }
    c.queryButton->setType(PushButton::kDefault);
    carrierCode = carrier->code;
    // The service and its account are read once here: a change in the settings while the query runs
    // applies to the next one.
    workerThread = startWorker([code = carrierCode, index = carrier->index,
                                account = currentServiceAccount()] { queryWorker(code, index, account); });
}

void startQueryFromMenu()
{
    if (auto* button = controls().queryButton)
        button->setType(PushButton::kDefault);
    startQuery();
}

void onNumberGotFocus()
{
    if (auto* button = controls().queryButton)
        button->setType(PushButton::kDefault);
}

void stopQuery()
{
    enableQueryButton();
    endWorkerThread();
}

void queryWorker(const std::string& code)
{
    queryWorker(code, -1, ProviderAccount{});
}

void queryWorker(const std::string& code, int carrierIndex, const ProviderAccount& account)
{
    onProgressList([](ReportList& list) { list.removeAllRows(); });
    if (isMissingNumber(readNumberOnUi())) {
        messageBox(gbk("请输入运单号码！"), gbk("温馨提示"), BoxOk);
    } else {
        const std::string number = readNumberOnUi();
        const Carrier* carrier = carrierByIndex(carrierIndex);
        if (account.kind == ProviderKind::Ickd || !carrier)
            queryBuiltIn(code, number);
        else
            queryKeyed(account, *carrier, number);
    }
    runOnUiThread(enableQueryButton);
}

} // namespace kuvona
