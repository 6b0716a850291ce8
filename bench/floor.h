#pragma once

// The physical floors the saved-list figures are held against, measured in the same run on the same
// file: what no way of keeping the numbers in Danhao.edb can do without.
//
//  readFloor   open the file, one read of all of it, and one pass over the records that finds where
//              each of the three texts starts and ends: the rows a list needs, built as cheaply as
//              rows can be (offsets into the bytes, no copy, no conversion).
//  writeFloor  one write of the whole record area at its place, and with `sync` one fdatasync: the
//              least a rewrite of every record (sort, drag) writes, without any crash protection.
//  journalledWriteFloor
//              the least a rewrite that a crash cannot tear costs with a rollback journal beside the
//              file: the old area written to a new journal file, synced with its folder; the area
//              written and synced; the journal deleted and the folder synced. Four syncs that a
//              change found whole or not at all after a power cut needs, and no other work.
//
// The layout is the program's (332-byte header, 136-byte records, texts at 4/20, 24/12, 36/100).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kuvona::bench {

// The list lengths every saved-list figure is given for, in milliseconds of real time: the user's
// wait (the machine is shared, so the process's own CPU time can be far less).
inline void listSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

inline constexpr std::size_t kDataStart = 332;
inline constexpr std::size_t kRecordLength = 136;

struct FloorRow
{
    std::uint32_t record;    // offset of the record in the bytes
    std::uint8_t lengths[3]; // the texts' lengths up to their first zero byte
};

inline std::string readWholeFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::abort();
    struct stat st;
    if (::fstat(fd, &st) != 0)
        std::abort();
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    ::close(fd);
    return bytes;
}

// Returns the rows so that the caller can keep the work from being optimised away.
inline std::vector<FloorRow> readFloor(const std::string& path)
{
    const std::string bytes = readWholeFile(path);
    const std::size_t count = (bytes.size() - kDataStart) / kRecordLength;
    std::vector<FloorRow> rows(count);
    static constexpr std::size_t offsets[3] = {4, 24, 36}, widths[3] = {20, 12, 100};
    for (std::size_t i = 0; i < count; ++i) {
        const char* record = bytes.data() + kDataStart + i * kRecordLength;
        rows[i].record = static_cast<std::uint32_t>(kDataStart + i * kRecordLength);
        for (int f = 0; f < 3; ++f) {
            const void* zero = std::memchr(record + offsets[f], 0, widths[f]);
            rows[i].lengths[f] = static_cast<std::uint8_t>(
                zero ? static_cast<const char*>(zero) - (record + offsets[f]) : static_cast<long>(widths[f]));
        }
    }
    return rows;
}

// `area` is written over the records of the file at `path` (which it must fit).
inline void writeFloor(const std::string& path, const std::string& area, bool sync)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::pwrite(fd, area.data(), area.size(), kDataStart) != static_cast<ssize_t>(area.size()))
        std::abort();
    if (sync && ::fdatasync(fd) != 0)
        std::abort();
    ::close(fd);
}

inline void syncFolderOf(const std::string& path)
{
    const int dir = ::open(path.substr(0, path.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0)
        std::abort();
    ::close(dir);
}

// `area` may be shorter than the file's record area (a delete): the file is then cut after it, as a
// delete does, which makes the file's sync write the new length too.
inline void journalledWriteFloor(const std::string& path, const std::string& oldArea, const std::string& area)
{
    const std::string journal = path + "-floor-journal";
    const int j = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (j < 0 || ::pwrite(j, oldArea.data(), oldArea.size(), 0) != static_cast<ssize_t>(oldArea.size()) ||
        ::fsync(j) != 0)
        std::abort();
    ::close(j);
    syncFolderOf(journal);
    if (area.size() < oldArea.size()) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(kDataStart + area.size())) != 0)
            std::abort();
        ::close(fd);
    }
    writeFloor(path, area, true);
    if (::unlink(journal.c_str()) != 0)
        std::abort();
    syncFolderOf(journal);
}

} // namespace kuvona::bench
