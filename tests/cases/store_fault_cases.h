#pragma once

// The store operations a failing disk is swept over, shared by the fault tests of both builds: each
// with the file before it and the file after it, so that a fault at any call must leave one of the
// two.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/gbk.h"
#include "saved/store.h"
#include "tests/support/fault_injection.h"
#include "tests/support/store_fixture.h"

namespace kuvona::test::cases {

// Eight records, the 2nd and 5th marked deleted, nextSerial 42.
inline std::string fixture()
{
    std::string bytes = storeWithRecords(8);
    putInt32(bytes, 332 + 136 * 1, -35);
    putInt32(bytes, 332 + 136 * 4, -38);
    return bytes;
}

inline std::string record(const std::string& bytes, int index)
{
    return bytes.substr(332 + 136 * std::size_t(index), 136);
}

// The fixture's header with `records` after it, count and nextSerial set.
inline std::string withRecords(const std::vector<std::string>& records, std::int32_t nextSerial)
{
    std::string bytes = templateBytes();
    for (const auto& r : records)
        bytes += r;
    putInt32(bytes, 16, std::int32_t(records.size()));
    putInt32(bytes, 20, nextSerial);
    return bytes;
}

struct Scenario
{
    std::string before;
    std::function<bool()> run; // runs with the store open (or, for "open", closed)
    std::string after;
    bool opens = true; // runs on an open store
};

inline Scenario scenario(const std::string& name)
{
    const std::string f = fixture();
    std::vector<std::string> all;
    for (int i = 0; i < 8; ++i)
        all.push_back(record(f, i));
    Scenario s{f, {}, {}};
    if (name == "appendRecord") {
        auto records = all;
        records.push_back(makeRecord(42, "NEW", gbk("圆通"), "remark"));
        s.after = withRecords(records, 43);
        s.run = [] {
            return appendRecord({"NEW", gbk("圆通"), "remark"});
        };
    } else if (name == "appendBlankRecord") {
        auto records = all;
        records.push_back(makeRecord(42, "", "", ""));
        s.after = withRecords(records, 43);
        s.run = [] {
            return appendBlankRecord();
        };
    } else if (name == "writeField") {
        s.after = f;
        s.after.replace(332 + 136 * 2 + 4, 20, std::string("W3").append(18, '\0'));
        s.run = [] {
            return goToRecord(3) && writeField(gbk("单号"), "W3");
        };
    } else if (name == "modifyRecord") {
        s.after = f;
        s.after.replace(332 + 136 * 2 + 4, 3, std::string("M3\0", 3));
        s.after.replace(332 + 136 * 2 + 24, 3, std::string("MC\0", 3));
        s.run = [] {
            return goToRecord(3) && modifyRecord({"M3", "MC"});
        };
    } else if (name == "modifyRecord across a page") {
        // The 28th record lies across the first page boundary (4004..4140): its write is journalled.
        s.before = storeWithRecords(30);
        s.after = s.before;
        s.after.replace(332 + 136 * 27, 136, makeRecord(61, "M28", "MC", std::string(99, 'x')));
        s.run = [] {
            return goToRecord(28) && modifyRecord({"M28", "MC", std::string(99, 'x')});
        };
    } else if (name == "deleteRecord") {
        s.after = f;
        putInt32(s.after, 332 + 136 * 6, -40);
        s.run = [] {
            return goToRecord(7) && deleteRecord();
        };
    } else if (name == "purgeDeleted") {
        s.after = withRecords({all[0], all[2], all[3], all[5], all[6], all[7]}, 42);
        s.run = [] {
            return purgeDeleted();
        };
    } else if (name == "clearStore") {
        s.after = withRecords({}, 42);
        s.run = [] {
            return clearStore();
        };
    } else if (name == "replaceAllRecords") {
        // Reversed, the first kept in place, one record dropped and nextSerial raised.
        std::vector<std::string> records = {all[0], all[7], all[6], all[5], all[4], all[3], all[2]};
        s.after = withRecords(records, 50);
        s.run = [] {
            bool ok = false;
            std::vector<StoredRecord> rs = readAllRecords(&ok);
            if (!ok || rs.size() != 8)
                return false;
            std::vector<StoredRecord> order = {rs[0], rs[7], rs[6], rs[5], rs[4], rs[3], rs[2]};
            return replaceAllRecords(order, 50);
        };
    } else if (name == "open with repair") {
        // A partial record and a count above the records present.
        s.before = f + makeRecord(42, "partial", "", "").substr(0, 70);
        putInt32(s.before, 16, 9);
        s.after = f;
        s.opens = false;
        s.run = [] {
            return true;
        }; // the open itself is the operation
    }
    return s;
}

inline const std::vector<std::string>& faultOperations()
{
    static const std::vector<std::string> names = {
        "appendRecord", "appendBlankRecord", "writeField", "modifyRecord",      "modifyRecord across a page",
        "deleteRecord", "purgeDeleted",      "clearStore", "replaceAllRecords", "open with repair"};
    return names;
}

// The faults each operation meets at every call of their kind.
inline const std::vector<std::pair<FaultKind, FaultMode>>& storeFaults()
{
    static const std::vector<std::pair<FaultKind, FaultMode>> faults = {
        {FaultKind::Read, FaultMode::IoError},     {FaultKind::Write, FaultMode::IoError},
        {FaultKind::Write, FaultMode::DiskFull},   {FaultKind::Write, FaultMode::ShortWrite},
        {FaultKind::Truncate, FaultMode::IoError}, {FaultKind::Sync, FaultMode::IoError},
        {FaultKind::Unlink, FaultMode::IoError},
    };
    return faults;
}

} // namespace kuvona::test::cases
