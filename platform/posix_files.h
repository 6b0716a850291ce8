#pragma once

// The POSIX file calls the store, its journal and its tools make, under one name on both systems:
// on Linux they are the system's own (sys::open is ::open); the Windows build implements them on
// Win32's file API (posix_files_win.cpp) with UTF-8 paths, files shared for reading, writing and
// deletion, and descriptors that are C runtime descriptors over Win32 handles
// (_get_osfhandle gives the handle back).

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#ifdef _WIN32

#include <cstddef>

#include <io.h>

// Flags that mean nothing on Windows: handles are not inherited unless asked for, there are no
// controlling terminals, and the open of a named pipe is no file open here.
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
// A folder, opened only to be flushed after an entry in it changed.
#ifndef O_DIRECTORY
#define O_DIRECTORY 0x01000000
#endif

namespace kuvona::sys {

int open(const char* path, int flags, int mode = 0666);
int stat(const char* path, struct ::stat* st);
// Windows' links are not followed by this program's files; lstat is stat.
int lstat(const char* path, struct ::stat* st);
using ::close;
using ::fstat;
int unlink(const char* path);
int mkostemp(char* pathTemplate, int flags);
// Windows files have no permission bits to set.
inline int fchmod(int, int)
{
    return 0;
}
inline mode_t umask(mode_t)
{
    return 0;
}
ssize_t pread(int fd, void* buffer, std::size_t length, off_t position);
ssize_t pwrite(int fd, const void* buffer, std::size_t length, off_t position);
int ftruncate(int fd, off_t length);
int fsync(int fd);
int rename(const char* from, const char* to);
int link(const char* from, const char* to);

} // namespace kuvona::sys

#else

#include <cstdio>
#include <cstdlib>

namespace kuvona::sys {
using ::close;
using ::fchmod;
using ::fstat;
using ::fsync;
using ::ftruncate;
using ::link;
using ::lstat;
using ::mkostemp;
using ::open;
using ::pread;
using ::pwrite;
using ::stat;
using ::umask;
using ::unlink;
using std::rename;
} // namespace kuvona::sys

#endif

#include <filesystem>
#include <string>

namespace kuvona::sys {

// A path of the program (UTF-8 bytes) as the standard library's path, and back. On Windows a path
// made from a plain string would be read in the ANSI code page; on Linux the bytes stay as they are.
inline std::filesystem::path fsPath(const std::string& path)
{
#ifdef _WIN32
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
#else
    return std::filesystem::path(path);
#endif
}

inline std::string pathString(const std::filesystem::path& path)
{
#ifdef _WIN32
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
#else
    return path.string();
#endif
}

} // namespace kuvona::sys
