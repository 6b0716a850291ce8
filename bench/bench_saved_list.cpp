// The commands of the saved list on a long list: each benchmark opens a main window on a store of
// N numbers and times one user action, list reload included. Message boxes are answered at once.
// Beside them, on the same file, the floors of bench/floor.h: FloorRead (one read of the whole file
// and the rows built from it) and FloorWrite (one write of the whole record area; second argument 1
// with a sync). Run with QT_QPA_PLATFORM=offscreen (set here when missing).

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <benchmark/benchmark.h>

#include "app/main_window.h"
#include "bench/floor.h"
#include "common/gbk.h"
#include "platform/check_list_box.h"
#include "platform/listview.h"
#include "platform/message_box.h"
#include "platform/program_dir.h"
#include "platform/report_list_view.h"
#include "saved/number_windows.h"
#include "saved/saved_commands.h"
#include "saved/saved_list.h"
#include "saved/store.h"
#include "state/shared_state.h"

using namespace kuvona;

namespace {

void putInt32(std::string& bytes, std::size_t offset, std::int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] =
            static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i));
}

// A program directory with a store of `count` numbers and a main window on it.
class SavedFixture
{
public:
    explicit SavedFixture(int count)
    {
        char pattern[] = "/tmp/kuvona-bench-saved-XXXXXX";
        m_dir = mkdtemp(pattern);
        setProgramDirectory(m_dir.string());
        seed(count);
        messageBoxSeam::clear();
        messageBoxSeam::setAutoAnswer(true);
        m_window = std::make_unique<MainWindow>();
        m_window->showCentred();
        QApplication::processEvents();
    }
    ~SavedFixture()
    {
        m_window.reset();
        closeStore();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    void seed(int count)
    {
        std::string bytes(storeTemplate.begin(), storeTemplate.end());
        for (int i = 0; i < count; ++i) {
            std::string record(136, '\0');
            putInt32(record, 0, 34 + i);
            const std::string number = "YT" + std::to_string(1000000000 + i);
            record.replace(4, number.size(), number);
            record.replace(24, 4, gbk("圆通"));
            record.replace(36, 8, "remark-" + std::to_string(i % 10));
            bytes += record;
        }
        putInt32(bytes, 16, count);
        putInt32(bytes, 20, 34 + count);
        std::ofstream((m_dir / "Danhao.edb").string(), std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    ReportListView& list() { return *mainControls().savedList; }
    std::string storePath() const { return (m_dir / "Danhao.edb").string(); }

private:
    std::filesystem::path m_dir;
    std::unique_ptr<MainWindow> m_window;
};

void BM_Reload(benchmark::State& state)
{
    SavedFixture f(static_cast<int>(state.range(0)));
    for (auto _ : state)
        reloadSavedList();
}

// The query's auto-save of a number the list does not hold: the whole list is searched, then the
// number is appended and the list reloaded.
void BM_AutoSaveNew(benchmark::State& state)
{
    SavedFixture f(static_cast<int>(state.range(0)));
    mainControls().carriers->setCurrentSelection(5);
    int n = 0;
    for (auto _ : state) {
        mainControls().number->setText(QStringLiteral("ZZ%1").arg(n++));
        autoSaveNumber();
    }
}

// A number already saved near the end: the search alone.
void BM_AutoSaveKnown(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    SavedFixture f(count);
    mainControls().number->setText(QStringLiteral("YT%1").arg(1000000000 + count - 1));
    for (auto _ : state)
        autoSaveNumber();
}

void BM_Add(benchmark::State& state)
{
    SavedFixture f(static_cast<int>(state.range(0)));
    AddNumberWindow window(mainControls().window);
    int n = 0;
    for (auto _ : state) {
        window.numberEdit()->setText(QStringLiteral("AD%1").arg(n++));
        window.addSavedNumber();
    }
}

// Deleting the first number, which moves every later record up.
void BM_DeleteFirst(benchmark::State& state)
{
    SavedFixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        listSetCurrentSelection(f.list(), 0);
        deleteSavedNumber();
    }
}

// Opening the edit window on the last number and saving it.
void BM_Edit(benchmark::State& state)
{
    SavedFixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        editRecordNo = listRowCount(f.list());
        EditNumberWindow window(mainControls().window);
        window.remarkEdit()->setPlainText(QStringLiteral("edited"));
        window.saveEditedNumber();
    }
}

void BM_DeleteAll(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    SavedFixture f(count);
    for (auto _ : state) {
        state.PauseTiming();
        f.seed(count);
        reloadSavedList();
        state.ResumeTiming();
        deleteAllSavedNumbers();
    }
}

void BM_Click(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    SavedFixture f(count);
    listSetCurrentSelection(f.list(), count - 1);
    for (auto _ : state)
        onSavedListClick();
}

void BM_FloorRead(benchmark::State& state)
{
    SavedFixture f(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::readFloor(f.storePath()));
}

void BM_FloorWrite(benchmark::State& state)
{
    SavedFixture f(static_cast<int>(state.range(0)));
    const std::string area = bench::readWholeFile(f.storePath()).substr(bench::kDataStart);
    for (auto _ : state)
        bench::writeFloor(f.storePath(), area, state.range(1) != 0);
}

// A change of many records (delete, delete all) as the journal makes it crash-safe, with no other work.
void BM_FloorJournalledWrite(benchmark::State& state)
{
    SavedFixture f(static_cast<int>(state.range(0)));
    const std::string area = bench::readWholeFile(f.storePath()).substr(bench::kDataStart);
    for (auto _ : state)
        bench::journalledWriteFloor(f.storePath(), area, area);
}

// The same for a delete of the first number: every record moves up and the file gets shorter.
void BM_FloorJournalledDelete(benchmark::State& state)
{
    SavedFixture f(static_cast<int>(state.range(0)));
    const std::string whole = bench::readWholeFile(f.storePath());
    const std::string area = whole.substr(bench::kDataStart);
    const std::string shorter = area.substr(bench::kRecordLength);
    for (auto _ : state) {
        bench::journalledWriteFloor(f.storePath(), area, shorter);
        state.PauseTiming();
        bench::writeFloor(f.storePath(), area, false);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_FloorRead)->Apply(bench::listSizes);
BENCHMARK(BM_FloorWrite)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FloorJournalledWrite)->Apply(bench::listSizes);
BENCHMARK(BM_FloorJournalledDelete)->Apply(bench::listSizes);
BENCHMARK(BM_Reload)->Apply(bench::listSizes);
BENCHMARK(BM_AutoSaveNew)->Apply(bench::listSizes)->Iterations(20);
BENCHMARK(BM_AutoSaveKnown)->Apply(bench::listSizes);
BENCHMARK(BM_Add)->Apply(bench::listSizes)->Iterations(20);
BENCHMARK(BM_DeleteFirst)->Apply(bench::listSizes)->Iterations(20);
BENCHMARK(BM_Edit)->Apply(bench::listSizes)->Iterations(20);
BENCHMARK(BM_DeleteAll)->Apply(bench::listSizes)->Iterations(10);
BENCHMARK(BM_Click)->Apply(bench::listSizes);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
