#include "saved/file_lock.h"
#include "saved/store_format.h"

// The counting both systems' locks share; the locks themselves are file_lock.cpp (Linux) and
// file_lock_win.cpp (Windows).

namespace kuvona {

bool FileLocks::coveredByWholeFile(std::int64_t offset) const
{
    return m_wholeNesting > 0 && offset >= 0 && offset < store_format::kWholeFileLockLength;
}

int FileLocks::byteUseCount(std::int64_t offset) const
{
    auto it = m_bytes.find(offset);
    return it == m_bytes.end() ? 0 : it->second;
}

} // namespace kuvona
