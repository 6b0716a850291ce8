#include <atomic>
#include <cerrno>
#include <cstring>

#include <windows.h>

#include "common/wide_text.h"
#include "platform/posix_files.h"
#include "platform/windows_error.h"

namespace kuvona::sys {
namespace {

HANDLE handleOf(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

int fail(DWORD error = GetLastError())
{
    errno = errnoFromWin32(error);
    return -1;
}

OVERLAPPED at(off_t position)
{
    OVERLAPPED o = {};
    const auto p = static_cast<unsigned long long>(position);
    o.Offset = static_cast<DWORD>(p & 0xFFFFFFFFu);
    o.OffsetHigh = static_cast<DWORD>(p >> 32);
    return o;
}

bool isDirectory(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

int open(const char* path, int flags, int)
{
    DWORD access = 0;
    switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
    case O_WRONLY:
        access = GENERIC_WRITE;
        break;
    case O_RDWR:
        access = GENERIC_READ | GENERIC_WRITE;
        break;
    default:
        access = GENERIC_READ;
    }
    DWORD disposition = OPEN_EXISTING;
    if ((flags & O_CREAT) && (flags & O_EXCL))
        disposition = CREATE_NEW;
    else if ((flags & O_CREAT) && (flags & O_TRUNC))
        disposition = CREATE_ALWAYS;
    else if (flags & O_CREAT)
        disposition = OPEN_ALWAYS;
    else if (flags & O_TRUNC)
        disposition = TRUNCATE_EXISTING;
    // Backup semantics is what lets CreateFile open a folder at all.
    const DWORD attributes = (flags & O_DIRECTORY) ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL;
    // Shared with every other opener, deletion and renaming included, as POSIX files are: another
    // instance may hold the store open while this one replaces or removes its journal.
    HANDLE h = CreateFileW(wideFromUtf8(path).c_str(), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                           attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fail();
    if ((flags & O_DIRECTORY) && !isDirectory(h)) {
        CloseHandle(h);
        errno = ENOTDIR;
        return -1;
    }
    if (!(flags & O_DIRECTORY) && GetFileType(h) != FILE_TYPE_DISK) {
        // A pipe or a device named like a file is never one of the program's files.
        CloseHandle(h);
        errno = EINVAL;
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags & (O_RDONLY | O_WRONLY | O_RDWR));
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

int stat(const char* path, struct ::stat* st)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wideFromUtf8(path).c_str(), GetFileExInfoStandard, &data))
        return fail();
    std::memset(st, 0, sizeof *st);
    st->st_mode = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? S_IFDIR : S_IFREG;
    st->st_size =
        static_cast<off_t>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    st->st_nlink = 1;
    return 0;
}

int lstat(const char* path, struct ::stat* st)
{
    return kuvona::sys::stat(path, st);
}

int unlink(const char* path)
{
    return DeleteFileW(wideFromUtf8(path).c_str()) ? 0 : fail();
}

int mkostemp(char* pathTemplate, int flags)
{
    const std::size_t length = std::strlen(pathTemplate);
    if (length < 6 || std::strcmp(pathTemplate + length - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return -1;
    }
    static std::atomic<unsigned> counter{0};
    constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned long long v = (static_cast<unsigned long long>(GetCurrentProcessId()) << 20) ^
                               GetTickCount64() ^ (counter++ * 2654435761ull);
        for (std::size_t i = length - 6; i < length; ++i, v /= 36)
            pathTemplate[i] = kDigits[v % 36];
        const int fd = open(pathTemplate, O_RDWR | O_CREAT | O_EXCL | flags);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

ssize_t pread(int fd, void* buffer, std::size_t length, off_t position)
{
    OVERLAPPED o = at(position);
    DWORD done = 0;
    const DWORD chunk = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
    if (!ReadFile(handleOf(fd), buffer, chunk, &done, &o)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF)
            return 0;
        return fail(error);
    }
    return static_cast<ssize_t>(done);
}

ssize_t pwrite(int fd, const void* buffer, std::size_t length, off_t position)
{
    OVERLAPPED o = at(position);
    DWORD done = 0;
    const DWORD chunk = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
    if (!WriteFile(handleOf(fd), buffer, chunk, &done, &o))
        return fail();
    return static_cast<ssize_t>(done);
}

int ftruncate(int fd, off_t length)
{
    FILE_END_OF_FILE_INFO info;
    info.EndOfFile.QuadPart = length;
    return SetFileInformationByHandle(handleOf(fd), FileEndOfFileInfo, &info, sizeof info) ? 0 : fail();
}

int fsync(int fd)
{
    const HANDLE h = handleOf(fd);
    // Windows cannot flush a folder; its entries are made durable by the write-through renames and
    // the file system's own journal.
    if (isDirectory(h))
        return 0;
    return FlushFileBuffers(h) ? 0 : fail();
}

int rename(const char* from, const char* to)
{
    return MoveFileExW(wideFromUtf8(from).c_str(), wideFromUtf8(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : fail();
}

int link(const char* from, const char* to)
{
    return CreateHardLinkW(wideFromUtf8(to).c_str(), wideFromUtf8(from).c_str(), nullptr) ? 0 : fail();
}

} // namespace kuvona::sys
