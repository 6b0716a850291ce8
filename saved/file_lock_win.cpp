#include <io.h>
#include <windows.h>

#include "saved/file_lock.h"
#include "saved/store_format.h"

namespace kuvona {

using store_format::kWholeFileLockLength;

namespace {

HANDLE handleOf(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

DWORD low(std::int64_t v)
{
    return static_cast<DWORD>(static_cast<std::uint64_t>(v) & 0xFFFFFFFFu);
}

DWORD high(std::int64_t v)
{
    return static_cast<DWORD>(static_cast<std::uint64_t>(v) >> 32);
}

} // namespace

FileLocks::Result FileLocks::lockRange(std::int64_t start, std::int64_t length)
{
    const HANDLE h = handleOf(m_fd);
    BOOL ok = FALSE;
    if (m_shared) {
        OVERLAPPED o = {};
        o.Offset = low(start);
        o.OffsetHigh = high(start);
        ok = LockFileEx(h, LOCKFILE_FAIL_IMMEDIATELY, 0, low(length), high(length), &o);
    } else {
        ok = LockFile(h, low(start), high(start), low(length), high(length));
    }
    if (ok)
        return Result::Granted;
    switch (GetLastError()) {
    case ERROR_LOCK_VIOLATION:
    case ERROR_SHARING_VIOLATION:
    case ERROR_IO_PENDING:
        return Result::Conflict;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return Result::Granted;
    default:
        return Result::Failed;
    }
}

void FileLocks::unlockRange(std::int64_t start, std::int64_t length)
{
    UnlockFile(handleOf(m_fd), low(start), high(start), low(length), high(length));
}

FileLocks::Result FileLocks::lockByte(std::int64_t offset)
{
    if (auto it = m_bytes.find(offset); it != m_bytes.end()) {
        ++it->second;
        return Result::Granted;
    }
    if (!coveredByWholeFile(offset) && !m_osBytes.count(offset)) {
        const Result r = lockRange(offset, 1);
        if (r != Result::Granted)
            return r;
        m_osBytes.insert(offset);
    }
    m_bytes.emplace(offset, 1);
    return Result::Granted;
}

void FileLocks::unlockByte(std::int64_t offset)
{
    auto it = m_bytes.find(offset);
    if (it == m_bytes.end())
        return;
    if (--it->second > 0)
        return;
    m_bytes.erase(it);
    // Inside a held whole file the byte stays locked until the whole file is released, or the
    // whole-file lock would have a hole in it.
    if (!coveredByWholeFile(offset) && m_osBytes.erase(offset))
        unlockRange(offset, 1);
}

FileLocks::Result FileLocks::lockWholeFile()
{
    if (m_wholeNesting > 0) {
        ++m_wholeNesting;
        return Result::Granted;
    }
    // The gaps between the bytes this handle already holds: Windows refuses a lock that overlaps one
    // of the handle's own.
    std::vector<std::pair<std::int64_t, std::int64_t>> taken;
    std::int64_t from = 0;
    auto lockGap = [&](std::int64_t to) {
        if (to <= from)
            return Result::Granted;
        const Result r = lockRange(from, to - from);
        if (r == Result::Granted)
            taken.emplace_back(from, to - from);
        return r;
    };
    Result r = Result::Granted;
    for (const std::int64_t offset : m_osBytes) {
        if (offset < 0 || offset >= kWholeFileLockLength)
            continue;
        if ((r = lockGap(offset)) != Result::Granted)
            break;
        from = offset + 1;
    }
    if (r == Result::Granted)
        r = lockGap(kWholeFileLockLength);
    if (r != Result::Granted) {
        for (const auto& [start, length] : taken)
            unlockRange(start, length);
        return r;
    }
    m_osWhole = std::move(taken);
    m_wholeNesting = 1;
    return Result::Granted;
}

void FileLocks::unlockWholeFile()
{
    if (m_wholeNesting == 0 || --m_wholeNesting > 0)
        return;
    for (const auto& [start, length] : m_osWhole)
        unlockRange(start, length);
    m_osWhole.clear();
    // Bytes released while the whole file was held go now; bytes taken meanwhile get their own lock.
    for (auto it = m_osBytes.begin(); it != m_osBytes.end();) {
        if (!m_bytes.count(*it)) {
            unlockRange(*it, 1);
            it = m_osBytes.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [offset, count] : m_bytes)
        if (!m_osBytes.count(offset) && lockRange(offset, 1) == Result::Granted)
            m_osBytes.insert(offset);
}

void FileLocks::releaseAll()
{
    if (m_fd >= 0) {
        for (const auto& [start, length] : m_osWhole)
            unlockRange(start, length);
        for (const std::int64_t offset : m_osBytes)
            unlockRange(offset, 1);
    }
    m_osWhole.clear();
    m_osBytes.clear();
    m_bytes.clear();
    m_wholeNesting = 0;
}

} // namespace kuvona
