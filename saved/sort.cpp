#include "saved/sort.h"

#include <QImage>
#include <algorithm>
#include <optional>
#include <string>

#include "common/fatal.h"
#include "common/gbk.h"
#include "common/text.h"
#include "platform/listview.h"
#include "platform/message_box.h"
#include "platform/report_list_view.h"
#include "platform/text_compare.h"
#include "saved/saved_list.h"
#include "saved/store.h"
#include "state/shared_state.h"

namespace kuvona {
namespace {

struct SortKey
{
    std::string text;
    // Text mode compares each key many times; the collation key is prepared once, and its lead is
    // kept beside the others' so that most comparisons read nothing else.
    std::optional<LinguisticKey> linguistic;
    std::uint64_t lead = 0;
};

// The keys of the running sort; the item value of row r is r, the index of its key here.
std::vector<SortKey> g_keys;

const SortKey& keyAt(std::intptr_t itemValue)
{
    if (itemValue < 0)
        fatalRuntimeError(4, gbk("数组成员引用下标必须大于等于1"));
    if (static_cast<std::size_t>(itemValue) >= g_keys.size())
        fatalRuntimeError(1, gbk("数组成员引用下标超出定义范围"));
    return g_keys[static_cast<std::size_t>(itemValue)];
}

// The keys of `texts` in the running sort's mode, as the item values 0, 1, ... name them.
void prepareKeys(const std::vector<std::string>& texts)
{
    const SortMode mode = sortState().sortMode;
    g_keys.assign(texts.size(), SortKey{});
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SortKey& key = g_keys[i];
        key.text = sortKeyOf(texts[i], mode);
        if (mode == SortMode::ByText) {
            key.linguistic.emplace(key.text);
            key.lead = key.linguistic->lead();
        }
    }
}

int compareAscending(const std::string& k1, const std::string& k2, SortMode mode)
{
    switch (mode) {
    case SortMode::ByDateTime:
        return compareDateTimes(textToDateTime(k1), textToDateTime(k2));
    case SortMode::ByInteger:
    case SortMode::ByDecimal4:
        return compareIntegers(textToInteger(k1), textToInteger(k2));
    case SortMode::ByText:
        break;
    }
    return compareTextsLinguistic(k1, k2);
}

} // namespace

SortState& sortState()
{
    static SortState state;
    return state;
}

std::vector<QPixmap> sortArrowImages()
{
    // Each row: the grey pixels (first..last) and the white one, top row first.
    struct Row
    {
        int greyFirst, greyLast, white;
    };
    static constexpr Row up[7] = {{3, 3, 4}, {2, 2, 5}, {2, 2, 5}, {1, 1, 6},
                                  {1, 1, 6}, {0, 0, 7}, {0, 6, 7}};
    static constexpr Row down[7] = {{0, 6, 7}, {0, 0, 7}, {1, 1, 6}, {1, 1, 6},
                                    {2, 2, 5}, {2, 2, 5}, {3, 3, 4}};
    const QColor grey(127, 127, 127), white(255, 255, 255);
    std::vector<QPixmap> images;
    for (const Row* rows : {up, down}) {
        QImage image(8, 7, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        for (int y = 0; y < 7; ++y) {
            for (int x = rows[y].greyFirst; x <= rows[y].greyLast; ++x)
                image.setPixelColor(x, y, grey);
            image.setPixelColor(rows[y].white, y, white);
        }
        images.push_back(QPixmap::fromImage(image));
    }
    return images;
}

int compareSortKeyTexts(const std::string& key1, const std::string& key2, SortMode mode, bool ascending)
{
    return ascending ? compareAscending(key1, key2, mode) : compareAscending(key2, key1, mode);
}

int compareSortKeys(std::intptr_t itemValue1, std::intptr_t itemValue2, std::intptr_t /*sortParameter*/)
{
    const SortState& state = sortState();
    const SortKey& k1 = keyAt(itemValue1);
    const SortKey& k2 = keyAt(itemValue2);
    const bool ascending = state.sortAscending != 0;
    if (state.sortMode == SortMode::ByText && k1.linguistic && k2.linguistic) {
        const int byLead = k1.lead < k2.lead   ? -1
                           : k1.lead > k2.lead ? 1
                                               : k1.linguistic->compare(*k2.linguistic);
        return ascending ? byLead : -byLead;
    }
    return compareSortKeyTexts(k1.text, k2.text, state.sortMode, ascending);
}

void sortListByColumn(ReportListView& list, std::int32_t column, std::int32_t mode, bool fitColumns)
{
    SortState& state = sortState();
    g_keys.clear();
    state.sortList = &list;
    // The header gets its images anew on every sort.
    list.listModel()->setHeaderImages({});
    list.listModel()->setHeaderImages(sortArrowImages());
    state.sortAscending = (state.sortAscending & 1) ^ 1;
    state.sortColumn = column;
    state.sortMode = sortModeOf(mode);
    const int rows = listRowCount(list);
    if (rows > 0) {
        std::vector<std::string> texts;
        texts.reserve(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            texts.push_back(listCellText(list, r, state.sortColumn));
            listSetItemValue(list, r, r);
        }
        prepareKeys(texts);
        listSortItems(list, [](std::int32_t a, std::int32_t b) { return compareSortKeys(a, b, 0); });
        updateSortArrows(column);
    }
    if (fitColumns)
        autosizeColumns();
    g_keys.clear();
    g_keys.shrink_to_fit();
}

std::vector<std::size_t> sortedOrder(const std::vector<std::string>& texts)
{
    prepareKeys(texts);
    std::vector<std::size_t> order(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) {
        return compareSortKeys(static_cast<std::intptr_t>(a), static_cast<std::intptr_t>(b), 0) < 0;
    });
    g_keys.clear();
    g_keys.shrink_to_fit();
    return order;
}

void updateSortArrows(std::int32_t column)
{
    SortState& state = sortState();
    if (!state.sortList)
        return;
    ReportListView& list = *state.sortList;
    if (column == state.arrowColumn) {
        listSetColumnImage(list, column, listColumnImage(list, column) == 0 ? 1 : 0);
        return;
    }
    listSetColumnImage(list, column, listColumnImage(list, state.arrowColumn) == 0 ? 0 : 1);
    listSetColumnImage(list, state.arrowColumn, -1);
    state.arrowColumn = column;
}

void autosizeColumns()
{
    SortState& state = sortState();
    if (!state.sortList)
        return;
    for (int c = 0; c < listColumnCount(*state.sortList); ++c)
        listSetColumnWidth(*state.sortList, c, -2);
}

void onSavedListColumnClick(std::int32_t column)
{
    ReportListView* list = mainControls().savedList;
    if (!list)
        return;
    const ReportListModel& model = *list->listModel();
    // What each row showed before the sort: its record and its text in the column. When the file
    // still holds exactly these, in this order, its records take the order the list was just given,
    // which is the order sorting them would give; only a file changed meanwhile is sorted anew.
    const int rows = listRowCount(*list);
    std::vector<std::pair<std::int32_t, std::string>> shown;
    shown.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        shown.emplace_back(model.tag(r), model.cellBytes(r, column));
    sortListByColumn(*list, column, static_cast<std::int32_t>(SortMode::ByText), false);
    // The sort numbered the rows by their place before it: row i came from row listItemValue(i).
    std::vector<std::size_t> listOrder(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        listOrder[static_cast<std::size_t>(r)] = static_cast<std::size_t>(listItemValue(*list, r));
    const std::optional<SavedRow> selected = savedRowAt(listCurrentSelection(*list));
    // The records are sorted as they are in the file now, not as the list showed them: a record
    // another instance saved meanwhile is kept, one it deleted stays deleted. Whole records move,
    // so each keeps its serial and any bytes behind its texts.
    openSavedStore();
    const SavedChange result = changeSavedRecords([&](RecordSet& records, const SavedFields& f) {
        const TextField field = column == 0 ? f.numberField : column == 1 ? f.companyField : f.remarkField;
        bool asShown = records.size() == shown.size();
        for (std::size_t i = 0; asShown && i < records.size(); ++i)
            asShown = records.serial(i) == shown[i].first && records.text(i, field) == shown[i].second;
        std::vector<std::size_t> order;
        if (asShown) {
            order = std::move(listOrder);
        } else {
            std::vector<std::string> texts;
            texts.reserve(records.size());
            for (std::size_t i = 0; i < records.size(); ++i)
                texts.emplace_back(records.text(i, field));
            order = sortedOrder(texts);
        }
        std::string sorted;
        sorted.reserve(records.bytes.size());
        for (std::size_t i : order)
            sorted += records.record(i);
        return replaceRecordBytes(sorted) ? SavedChange::Done : SavedChange::Failed;
    });
    if (result != SavedChange::Done) {
        // The list keeps the order the user asked for; the file keeps its own.
        closeStore();
        messageBox(gbk("保存排序失败！"), gbk("提示"), BoxWarningOk);
        return;
    }
    reloadSavedList();
    if (selected)
        listSetCurrentSelection(*list, savedRowOfSerial(selected->serial));
}

} // namespace kuvona
