#include "saved/store_snapshot.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/text.h"
#include "platform/posix_files.h"
#include "platform/unique_fd.h"
#include "saved/file_lock.h"

namespace kuvona {

using namespace store_format;

namespace {

// Bytes actually read, short only at the end of the file; -1 on error.
std::int64_t readAt(int fd, void* buffer, std::int64_t length, std::int64_t position)
{
    auto* p = static_cast<unsigned char*>(buffer);
    std::int64_t done = 0;
    while (done < length) {
        const ssize_t n = sys::pread(fd, p + done, static_cast<std::size_t>(length - done),
                                     static_cast<off_t>(position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

} // namespace

bool readStoreSnapshot(const std::string& path, bool withRecords, StoreSnapshot& snapshot,
                       std::string& reason)
{
    snapshot = StoreSnapshot();
    // O_NONBLOCK: the open of a FIFO must not wait for a writer; the fstat below then turns it away.
    UniqueFd fd(sys::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        reason = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = "not a regular file";
        return false;
    }
    // The locks that guard a store cover this many bytes; a longer file is no store the program
    // keeps, and reading its records whole could exhaust the memory.
    if (st.st_size > kWholeFileLockLength) {
        reason = "too large: " + std::to_string(st.st_size) + " bytes, a store has at most " +
                 std::to_string(kWholeFileLockLength);
        return false;
    }
    FileLocks locks(fd.get(), true);
    const auto locked = locks.lockWholeFile();
    if (locked != FileLocks::Result::Granted) {
        reason = locked == FileLocks::Result::Conflict ? "locked by another process" : "cannot lock the file";
        return false;
    }

    snapshot.fileLength = st.st_size;
    Layout layout;
    if (const LayoutError e = readLayout(fd.get(), snapshot.fileLength, layout);
        e.error != FormatError::None) {
        reason = e.error == FormatError::ReadFailed ? describe(e) : "not a store: " + describe(e);
        return false;
    }
    snapshot.header = layout.header;
    snapshot.fields = std::move(layout.fields);
    snapshot.dataStart = layout.dataStart;
    const std::int64_t length = snapshot.header.recordLength;
    snapshot.wholeRecords = (snapshot.fileLength - snapshot.dataStart) / length;
    if (!withRecords)
        return true;

    const std::int64_t count =
        std::min<std::int64_t>(snapshot.header.storedRecordCount, snapshot.wholeRecords);
    snapshot.records.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        std::string record(static_cast<std::size_t>(length), '\0');
        if (readAt(fd.get(), record.data(), length, snapshot.dataStart + i * length) != length) {
            reason = "cannot read record " + std::to_string(i + 1);
            return false;
        }
        snapshot.records.push_back(std::move(record));
    }
    return true;
}

std::int32_t recordSerial(const std::string& record)
{
    if (record.size() < 4)
        return 0;
    return loadInt32(reinterpret_cast<const unsigned char*>(record.data()));
}

std::string recordText(const std::string& record, const FieldDescriptor& field)
{
    const auto start = static_cast<std::size_t>(field.offset);
    if (start >= record.size())
        return {};
    return bytesToText(std::string_view(record).substr(start, static_cast<std::size_t>(field.width)));
}

} // namespace kuvona
