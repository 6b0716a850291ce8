#include "saved/saved_list.h"

#include <QString>
#include <algorithm>

#include "common/fatal.h"
#include "common/gbk.h"
#include "platform/listview.h"
#include "platform/message_box.h"
#include "platform/program_dir.h"
#include "platform/report_list_view.h"
#include "platform/ui_text.h"
#include "saved/store_format.h"
#include "state/shared_state.h"

namespace kuvona {
namespace {

// The fields the list shows; a store that has them in another form is not one this program writes,
// and the program stops as a read of such a field would stop it.
SavedFields shownFields()
{
    if (const auto fields = savedFields())
        return *fields;
    for (const char* name : {"单号", "公司", "备注"})
        readSavedTextField(name);
    fatalRuntimeError(5, gbk("数据或数组类型不匹配"));
}

} // namespace

// A field that is not a text cannot be shown in a cell: the store is not the one this program
// writes, and going on would show garbage.
std::string readSavedTextField(const char* utf8Name)
{
    const std::string name = gbk(utf8Name);
    if (fieldType(name) != store_format::kTextType && fieldType(name) != 0)
        fatalRuntimeError(5, gbk("数据或数组类型不匹配"));
    return readField(name);
}

std::string savedStorePath()
{
    return programFile("Danhao.edb");
}

bool openSavedStore()
{
    return openStore(savedStorePath(), kStoreLockWaitMs);
}

void reloadSavedList()
{
    ReportListView* list = mainControls().savedList;
    if (!list)
        return;
    openSavedStore();
    // The rows keep the texts as the file holds them, converted only for the cells shown.
    const std::optional<SavedFields> fields = savedFields();
    std::string texts;
    std::vector<std::uint32_t> starts;
    std::vector<std::int32_t> serials;
    std::size_t records = 0;
    const bool ok = visitAllRecords([&](std::string_view run, std::size_t length) {
        for (std::size_t at = 0; at < run.size(); at += length, ++records) {
            if (!fields)
                continue;
            const std::string_view record = run.substr(at, length);
            starts.push_back(static_cast<std::uint32_t>(texts.size()));
            serials.push_back(store_format::loadInt32(reinterpret_cast<const unsigned char*>(record.data())));
            for (const TextField f : {fields->numberField, fields->companyField, fields->remarkField}) {
                const std::string_view whole = record.substr(std::size_t(f.offset), std::size_t(f.width));
                texts += whole.substr(0, whole.find('\0'));
                texts += '\0';
            }
        }
    });
    if (!ok && !currentStorePath().empty()) {
        // The file is there but could not be read in time (another instance held it): the rows stay
        // as they were rather than vanish. They name their records, so no command acts on a wrong one.
        closeStore();
        return;
    }
    // Without a store nothing was visited: the list empties, as for a missing file.
    if (records > 0 && !fields)
        shownFields();
    list->listModel()->resetGbkRows(std::move(texts), std::move(starts), 3, serials);
    closeStore();
}

void initSavedList()
{
    // A failed creation leaves an empty list; the program goes on without saved numbers.
    const bool present = createStoreIfMissing(savedStorePath());
    reloadSavedList();
    // A file that is there but refused (damaged, not a store, or held by another program past the
    // wait) would otherwise look like an empty list, and every save would fail without a reason.
    if (present && !openSavedStore()) {
        messageBox(gbk("无法读取单号文件 Danhao.edb（文件已损坏或正被其他程序占用），程序没有改动它。"),
                   gbk("提示"), BoxWarningOk);
        return;
    }
    closeStore();
}

std::optional<SavedRow> savedRowAt(int row)
{
    const ReportListView* list = mainControls().savedList;
    if (!list || row < 0 || row >= listRowCount(*list))
        return std::nullopt;
    return SavedRow{list->listModel()->tag(row), list->listModel()->cellBytes(row, 0)};
}

int savedRowOfSerial(std::int32_t serial)
{
    const ReportListView* list = mainControls().savedList;
    if (!list)
        return -1;
    for (int r = 0; r < listRowCount(*list); ++r)
        if (list->listModel()->tag(r) == serial)
            return r;
    return -1;
}

std::optional<SavedFields> savedFields()
{
    SavedFields f;
    std::size_t* const places[] = {&f.number, &f.company, &f.remark};
    TextField* const spans[] = {&f.numberField, &f.companyField, &f.remarkField};
    const char* const names[] = {"单号", "公司", "备注"};
    for (int i = 0; i < 3; ++i) {
        const std::string name = gbk(names[i]);
        const auto at = fieldIndex(name);
        const auto span = textField(name);
        if (!at || !span)
            return std::nullopt;
        *places[i] = *at;
        *spans[i] = *span;
    }
    return f;
}

std::vector<std::string> savedValues(const SavedFields& fields, const std::string& number,
                                     const std::string& company, const std::string& remark)
{
    std::vector<std::string> values(std::max({fields.number, fields.company, fields.remark}) + 1);
    values[fields.number] = number;
    values[fields.company] = company;
    values[fields.remark] = remark;
    return values;
}

std::ptrdiff_t findSavedRecord(const RecordSet& records, const SavedFields& fields, const SavedRow& row)
{
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records.serial(i) == row.serial && records.text(i, fields.numberField) == row.number)
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

SavedChange
changeSavedRecords(const std::function<SavedChange(RecordSet& records, const SavedFields& fields)>& change)
{
    const StoreChange scope;
    const auto fields = savedFields();
    if (!scope.ok() || !fields)
        return SavedChange::Failed;
    RecordSet records;
    if (!readRecordSet(records))
        return SavedChange::Failed;
    return change(records, *fields);
}

void reportSavedListOutOfDate()
{
    reloadSavedList();
    messageBox(gbk("单号列表已被另一个窗口更改，已重新载入，请重试。"), gbk("提示"), BoxWarningOk);
}

} // namespace kuvona
