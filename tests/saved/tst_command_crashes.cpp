// The saved list's commands killed at random instants while they change the store: the real main
// window (tests/saved/command_driver) performs one command on a fresh store and is SIGKILLed at a
// random call of the store's write path, or after a random delay. Afterwards the file must open and
// hold exactly the records before the command or exactly those after it: never a lost, duplicated,
// torn, half-marked or resurrected record.

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>

#include <poll.h>
#include <unistd.h>

#include "common/gbk.h"
#include "saved/store.h"
#include "tests/saved/driver_process.h"
#include "tests/support/saved_records.h"

using namespace kuvona;
using namespace kuvona::test;

namespace {

enum Kind
{
    AutoSave,
    Add,
    Edit,
    Delete,
    DeleteAll,
    Sort,
    Drag,
    kKinds
};
const char* const kKindNames[kKinds] = {"auto-save", "add", "edit", "delete", "delete all", "sort", "drag"};

// Couriers that the check list and both number windows offer.
const char* const kCouriers[] = {"中通", "申通", "韵达", "顺丰", "EMS"};

std::string padded(int value, int width)
{
    std::string digits = std::to_string(value);
    return std::string(std::size_t(std::max(0, width - int(digits.size()))), '0') + digits;
}

// The records of the store a run starts from: numbers, couriers and remarks whose order is the same
// byte by byte and in the list's collation (one capital, then digits of one width), so that the
// sorted order is known without the sort's own comparison. Couriers repeat, to sort with ties.
SavedFile startingStore(std::mt19937& rng, int count)
{
    SavedFile file;
    std::vector<int> numbers(std::size_t(count) * 3);
    for (std::size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = int(i);
    std::shuffle(numbers.begin(), numbers.end(), rng);
    std::vector<int> remarks = numbers;
    std::shuffle(remarks.begin(), remarks.end(), rng);
    const std::int32_t firstSerial = 34 + std::int32_t(rng() % 50);
    for (int i = 0; i < count; ++i)
        file.rows.push_back({firstSerial + i, "N" + padded(numbers[std::size_t(i)], 5),
                             "C" + padded(int(rng() % 12), 2),
                             "R" + padded(remarks[std::size_t(i)], 5) + gbk(" 备注")});
    file.nextSerial = firstSerial + count + std::int32_t(rng() % 5);
    return file;
}

std::string fileBytes(const SavedFile& file)
{
    std::string bytes = templateBytes();
    for (const FileRow& r : file.rows)
        bytes += makeRecord(r.serial, r.number, r.company, r.remark);
    putInt32(bytes, 16, std::int32_t(file.rows.size()));
    putInt32(bytes, 20, file.nextSerial);
    return bytes;
}

struct Run
{
    Kind kind;
    std::string command;          // for the driver
    SavedFile before;             // the store the command starts from
    std::vector<SavedFile> after; // what it may leave once done (more than one where the serials
                                  // may follow either the records or the places)
};

// A row that straddles a page boundary, where a write cut by a kill leaves part of the record.
int straddlingRow(int count)
{
    for (int row = 0; row < count; ++row) {
        const std::size_t start = kHeaderBytes + kRecordBytes * std::size_t(row);
        if (start / 4096 != (start + kRecordBytes - 1) / 4096)
            return row;
    }
    return -1;
}

Run makeRun(Kind kind, int count, std::mt19937& rng)
{
    Run run{kind, {}, startingStore(rng, count), {}};
    const SavedFile& b = run.before;
    SavedFile a = b;
    const std::string courier = kCouriers[rng() % 5];
    const std::string fresh = padded(int(rng() % 100000), 5);
    const int row = int(rng() % unsigned(std::max(count, 1)));
    switch (kind) {
    case AutoSave:
        run.command = "auto|A" + fresh + "|" + courier;
        a.rows.push_back({b.nextSerial, "A" + fresh, gbk(courier), ""});
        ++a.nextSerial;
        break;
    case Add:
        // A line break in the remark: the window stores it as CR LF.
        run.command = "add|A" + fresh + "|" + courier + "|加" + fresh + "\\n第二行";
        a.rows.push_back({b.nextSerial, "A" + fresh, gbk(courier), gbk("加" + fresh + "\r\n第二行")});
        ++a.nextSerial;
        break;
    case Edit: {
        const int edited = straddlingRow(count) >= 0 && rng() % 2 == 0 ? straddlingRow(count) : row;
        // A remark long enough to reach past the page boundary of a straddling record, so that a
        // write cut there shows in the text.
        std::string remark = "改" + fresh;
        while (remark.size() < 80)
            remark += "-" + fresh;
        run.command = "edit|" + std::to_string(edited) + "|E" + fresh + "|" + courier + "|" + remark;
        a.rows[std::size_t(edited)].number = "E" + fresh;
        a.rows[std::size_t(edited)].company = gbk(courier);
        a.rows[std::size_t(edited)].remark = gbk(remark);
        break;
    }
    case Delete:
        run.command = "delete|" + std::to_string(row);
        a.rows.erase(a.rows.begin() + row);
        break;
    case DeleteAll:
        run.command = "clear";
        a.rows.clear();
        break;
    case Sort: {
        const int column = int(rng() % 3);
        run.command = "sort|" + std::to_string(column);
        const auto key = [column](const FileRow& r) {
            return column == 0 ? r.number : column == 1 ? r.company : r.remark;
        };
        std::stable_sort(a.rows.begin(), a.rows.end(),
                         [&](const FileRow& x, const FileRow& y) { return key(x) < key(y); });
        // The serials may stay with their records or with their places.
        SavedFile inPlace = a;
        for (std::size_t i = 0; i < a.rows.size(); ++i)
            inPlace.rows[i].serial = b.rows[i].serial;
        run.after.push_back(inPlace);
        break;
    }
    case Drag: {
        const int to = int(rng() % unsigned(count));
        run.command = "drag|" + std::to_string(row) + "|" + std::to_string(to);
        const FileRow moved = a.rows[std::size_t(row)];
        a.rows.erase(a.rows.begin() + row);
        a.rows.insert(a.rows.begin() + to, moved);
        // The records keep their serials, or are written anew in the list's order with new ones.
        SavedFile renumbered = a;
        for (std::size_t i = 0; i < a.rows.size(); ++i)
            renumbered.rows[i].serial = b.nextSerial + std::int32_t(i);
        renumbered.nextSerial = b.nextSerial + std::int32_t(a.rows.size());
        run.after.push_back(renumbered);
        break;
    }
    case kKinds:
        break;
    }
    run.after.insert(run.after.begin(), a);
    return run;
}

// What is wrong with `actual`, given the states the command may leave; empty when it is one of them.
std::string judge(const SavedFile& actual, const SavedFile& before, const std::vector<SavedFile>& after,
                  bool finished)
{
    if (actual.ragged)
        return "the count and the length of the file disagree";
    if (!finished && actual == before)
        return {};
    for (const SavedFile& a : after)
        if (actual == a)
            return {};
    std::set<std::string> known, numbers;
    for (const FileRow& r : before.rows)
        known.insert(r.number + r.company + r.remark);
    for (const FileRow& r : after.front().rows)
        known.insert(r.number + r.company + r.remark);
    std::string faults;
    int more = 0;
    const auto add = [&](const std::string& what) {
        if (faults.find(what) != std::string::npos)
            return;
        if (std::count(faults.begin(), faults.end(), ',') >= 5)
            ++more;
        else
            faults += (faults.empty() ? "" : ", ") + what;
    };
    for (const FileRow& r : actual.rows) {
        if (r.serial <= 0)
            add("a record left marked deleted");
        if (!known.count(r.number + r.company + r.remark))
            add("a torn record (" + utf8FromGbk(r.number) + ")");
        if (!numbers.insert(r.number).second)
            add("a duplicated record (" + r.number + ")");
    }
    for (const FileRow& r : before.rows) {
        const bool kept = std::any_of(after.front().rows.begin(), after.front().rows.end(),
                                      [&](const FileRow& x) { return x.number == r.number; });
        if (kept && !numbers.count(r.number))
            add("a lost record (" + r.number + ")");
        if (!kept && numbers.count(r.number) && actual.rows.size() != before.rows.size())
            add("a removed record back (" + r.number + ")");
    }
    if (faults.empty())
        add(finished ? "not the records after the command, which had returned"
                     : "neither the records before nor those after (order or serials)");
    if (more)
        faults += " and " + std::to_string(more) + " more";
    return faults + "; " + std::to_string(actual.rows.size()) + " records, before " +
           std::to_string(before.rows.size()) + ", after " + std::to_string(after.front().rows.size());
}

// How many calls of the write path a command makes on a store of n records, and how long it takes:
// a straight line fitted to the runs that finished.
struct Fit
{
    void add(double n, double y) { points.emplace_back(n, y); }
    double at(double n) const
    {
        if (points.empty())
            return 0;
        double sn = 0, sy = 0, snn = 0, sny = 0;
        for (auto [x, y] : points) {
            sn += x;
            sy += y;
            snn += x * x;
            sny += x * y;
        }
        const double k = double(points.size());
        const double var = snn - sn * sn / k;
        const double slope = var > 1e-9 ? std::max(0.0, (sny - sn * sy / k) / var) : 0.0;
        return std::max(1.0, sy / k + slope * (n - sn / k));
    }
    std::vector<std::pair<double, double>> points;
};

struct Tally
{
    int runs = 0, inFlight = 0, killedInside = 0, killedAfter = 0, byCall = 0, byTime = 0, cutWrites = 0;
    int faults = 0, stateBefore = 0, stateAfter = 0, largest = 0;
};

// One driver server and the run it is doing. Two of them work at once, one per core.
struct Slot
{
    std::unique_ptr<DriverProcess> server;
    std::string dir;
    bool busy = false;
    Run run{};
    int count = 0;
    std::string kill;
    bool byTime = false;
    qint64 delay = 0;
    pid_t child = 0;
    bool ready = false, finished = false, killed = false, cut = false, ended = false;
    std::string trouble;
    QElapsedTimer sinceReady;
    QDeadlineTimer giveUp;

    std::string path() const { return dir + "/Danhao.edb"; }
    void killChild()
    {
        if (!killed && child > 0)
            ::kill(child, SIGKILL);
        killed = true;
    }
};

} // namespace

class TestCommandCrashes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedDuringEachCommand();

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_runtime;
};

void TestCommandCrashes::initTestCase()
{
    QVERIFY(m_dir.isValid() && m_runtime.isValid());
    QVERIFY(QFile::exists(QString::fromUtf8(commandDriverPath())));
}

void TestCommandCrashes::killedDuringEachCommand()
{
    // Kills that land inside each command before it may stop (203 in all); most on small stores,
    // where the children start fastest, one on a store of 1,000 to 3,000 records.
    constexpr int kInsideEach = 29;
    constexpr int kMaxRunsEach = 60;
    constexpr int kSlots = 2;
    const unsigned seed = qEnvironmentVariableIsSet("KUVONA_CRASH_SEED")
                              ? unsigned(qEnvironmentVariableIntValue("KUVONA_CRASH_SEED"))
                              : 20261211u;
    std::mt19937 rng(seed);

    Fit calls[kKinds], millis[kKinds];
    Tally tally[kKinds];
    std::vector<std::string> failures;
    Slot workers[kSlots];
    for (int i = 0; i < kSlots; ++i) {
        workers[i].dir = m_dir.filePath(QString::number(i)).toStdString();
        QVERIFY(QDir().mkpath(QString::fromStdString(workers[i].dir)));
        workers[i].server = std::make_unique<DriverProcess>(std::vector<std::string>{"serve"},
                                                            m_runtime.path().toStdString());
        QVERIFY(workers[i].server->started());
    }
    int nextKind = 0;
    const auto start = [&](Slot& slot) {
        for (int tried = 0; tried < kKinds; ++tried) {
            const Kind kind = Kind(nextKind);
            nextKind = (nextKind + 1) % kKinds;
            Tally& t = tally[kind];
            if (t.killedInside + t.inFlight >= kInsideEach || t.runs + t.inFlight >= kMaxRunsEach)
                continue;
            const int nth = t.runs + t.inFlight;
            // One large store per command, the largest where the command rewrites every record.
            const bool large = nth == 11;
            const bool rewritesAll = kind == Sort || kind == Drag || kind == Delete;
            slot.count = large ? (rewritesAll ? 3000 : 1000 + int(rng() % 1000)) : 3 + int(rng() % 58);
            slot.run = makeRun(kind, slot.count, rng);
            // The first two runs of a command count its calls; then a kill at a random call of the
            // count expected for this size, or (one run in five) after a random part of its time.
            const bool calibrating = calls[kind].points.size() < 2;
            slot.byTime = !calibrating && rng() % 5 == 0;
            slot.kill = "none";
            if (!calibrating && !slot.byTime) {
                const auto expected = std::uint64_t(calls[kind].at(slot.count) * 1.05);
                const char* modes[] = {"before", "after", "torn"};
                slot.kill = "call:" + std::to_string(1 + rng() % std::max<std::uint64_t>(1, expected)) + ":" +
                            modes[rng() % 3];
            }
            slot.delay = qint64(rng() % std::uint64_t(millis[kind].at(slot.count) * 1.2 + 1));
            slot.child = 0;
            slot.ready = slot.finished = slot.killed = slot.cut = slot.ended = false;
            slot.trouble.clear();
            ::unlink(journalPathFor(slot.path()).c_str());
            writeFile(slot.path(), fileBytes(slot.run.before));
            slot.giveUp = QDeadlineTimer(180000);
            slot.busy = slot.server->send(slot.dir + "\t" + slot.kill + "\t" + slot.run.command);
            ++t.inFlight;
            return;
        }
    };
    const auto take = [&](Slot& slot, const std::string& line) {
        if (line.rfind("pid ", 0) == 0) {
            slot.child = pid_t(std::stol(line.substr(4)));
        } else if (line == "ready") {
            slot.ready = true;
            slot.sinceReady.start();
        } else if (line.rfind("done 0 ", 0) == 0) {
            slot.finished = true;
            const std::string rest = line.substr(7);
            if (rest.rfind("ok ", 0) != 0)
                slot.trouble = "the command reported " + rest;
            millis[slot.run.kind].add(slot.count, double(slot.sinceReady.elapsed()));
            calls[slot.run.kind].add(slot.count, std::stod(rest.substr(rest.find(' ') + 1)));
        } else if (line.rfind("stop ", 0) == 0) {
            slot.cut = line.ends_with(" cut");
            slot.killChild();
        } else if (line == "end") {
            slot.killChild();
        } else if (line == "signal 9" && slot.killed) {
            slot.ended = true;
        } else {
            slot.trouble = line;
            slot.ended = true;
        }
    };
    const auto judgeRun = [&](Slot& slot) {
        const Kind kind = slot.run.kind;
        Tally& t = tally[kind];
        --t.inFlight;
        ++t.runs;
        t.largest = std::max(t.largest, slot.count);
        ++(slot.finished ? t.killedAfter : t.killedInside);
        if (!slot.finished) {
            ++(slot.byTime ? t.byTime : t.byCall);
            t.cutWrites += slot.cut;
        }
        const bool opens = openStore(slot.path());
        closeStore();
        const SavedFile actual = readSavedFile(slot.path());
        std::string fault =
            opens ? judge(actual, slot.run.before, slot.run.after, slot.finished) : "the file does not open";
        if (fault.empty() && QFile::exists(QString::fromStdString(journalPathFor(slot.path()))))
            fault = "a journal was left after the file was opened";
        if (fault.empty()) {
            ++(actual == slot.run.before ? t.stateBefore : t.stateAfter);
            return;
        }
        ++t.faults;
        failures.push_back(std::string(kKindNames[kind]) + " on " + std::to_string(slot.count) +
                           " records, " + slot.run.command + ", kill " +
                           (slot.byTime ? "by time" : slot.kill) + (slot.cut ? " (a write cut)" : "") +
                           (slot.finished ? " after it returned" : "") + ": " + fault);
    };

    QElapsedTimer clock;
    clock.start();
    for (;;) {
        for (Slot& slot : workers)
            if (!slot.busy)
                start(slot);
        std::vector<pollfd> fds;
        int wait = 100;
        for (Slot& slot : workers) {
            if (!slot.busy)
                continue;
            fds.push_back({slot.server->outputFd(), POLLIN, 0});
            if (slot.byTime && slot.ready && !slot.killed)
                wait = std::min<int>(wait, int(std::max<qint64>(0, slot.delay - slot.sinceReady.elapsed())));
        }
        if (fds.empty())
            break;
        ::poll(fds.data(), fds.size(), wait);
        for (Slot& slot : workers) {
            if (!slot.busy)
                continue;
            pollfd p{slot.server->outputFd(), POLLIN, 0};
            if (::poll(&p, 1, 0) > 0 && !slot.server->fill())
                QFAIL("a driver server ended");
            while (const auto line = slot.server->takeLine())
                take(slot, *line);
            if (slot.byTime && slot.ready && slot.sinceReady.elapsed() >= slot.delay)
                slot.killChild();
            QVERIFY2(!slot.giveUp.hasExpired(), ("no end of " + slot.run.command).c_str());
            if (!slot.ended)
                continue;
            QVERIFY2(slot.trouble.empty(), (slot.run.command + ": " + slot.trouble).c_str());
            slot.busy = false;
            judgeRun(slot);
        }
    }
    const qint64 elapsed = clock.elapsed();

    int inside = 0;
    for (int k = 0; k < kKinds; ++k) {
        const Tally& t = tally[k];
        inside += t.killedInside;
        qInfo(
            "%-10s %2d kills inside (%2d at a call, %d of them cutting a write, %2d by time) + %2d after it "
            "returned; survived %2d, failed %2d; the file held the records before %2d times, after %2d; "
            "largest store %d",
            kKindNames[k], t.killedInside, t.byCall, t.cutWrites, t.byTime, t.killedAfter,
            t.killedInside + t.killedAfter - t.faults, t.faults, t.stateBefore, t.stateAfter, t.largest);
    }
    qInfo("%d kills inside the commands in %lld ms (seed %u)", inside, elapsed, seed);
    for (std::size_t i = 0; i < failures.size() && i < 25; ++i)
        qWarning("%s", failures[i].c_str());
    QVERIFY2(failures.empty(), qPrintable(QString("%1 kills left a file that is neither the state before nor "
                                                  "the state after the command")
                                              .arg(failures.size())));
    for (int k = 0; k < kKinds; ++k)
        QVERIFY2(tally[k].killedInside >= kInsideEach, kKindNames[k]);
}

QTEST_GUILESS_MAIN(TestCommandCrashes)
#include "tst_command_crashes.moc"
