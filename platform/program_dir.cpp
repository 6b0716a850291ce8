#include "platform/program_dir.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace kuvona {
namespace {

bool isAbsolute(const char* path)
{
    return path && path[0] == '/';
}

// Makes `path` and its missing parents; an existing directory is fine.
bool makeDirectories(const std::string& path, std::string& error)
{
    std::string::size_type end = 0;
    do {
        end = path.find('/', end + 1);
        const std::string part = path.substr(0, end);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create the data folder " + path + ": " + std::strerror(errno);
            return false;
        }
    } while (end != std::string::npos);
    struct stat st
    {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "cannot create the data folder " + path + ": " + std::strerror(ENOTDIR);
        return false;
    }
    return true;
}

} // namespace

std::string directoryOf(const std::string& executablePath)
{
    const auto slash = executablePath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return executablePath.substr(0, slash);
}

bool keepsFilesBesideProgram(const std::string& dir)
{
    const std::string installed[] = {KUVONA_INSTALL_BINDIR, "/usr/bin", "/usr/local/bin", "/bin"};
    for (const std::string& bin : installed)
        if (dir == bin)
            return false;
    return access(dir.empty() ? "/" : dir.c_str(), W_OK) == 0;
}

DataDirectory locateDataDirectory(const std::string& programDir, bool besideProgram, bool create)
{
    if (besideProgram)
        return {programDir, {}};
    const char* xdgDataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string base;
    if (isAbsolute(xdgDataHome))
        base = xdgDataHome;
    else if (isAbsolute(home))
        base = std::string(home) + "/.local/share";
    else
        return {{}, "no data folder: neither XDG_DATA_HOME nor HOME is an absolute path"};
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    DataDirectory result{(base == "/" ? "" : base) + "/kuvona", {}};
    if (create && !makeDirectories(result.path, result.error))
        result.path.clear();
    return result;
}

bool initProgramDirectory(bool create, std::string& error)
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        error = "cannot find the program's own file";
        return false;
    }
    const std::string programDir = directoryOf(std::string(path, static_cast<std::size_t>(n)));
    DataDirectory data = locateDataDirectory(programDir, keepsFilesBesideProgram(programDir), create);
    if (!data.error.empty()) {
        error = data.error;
        return false;
    }
    setDirectories(programDir, data.path);
    // The program's relative paths, if any, mean its files; a tool keeps the user's working
    // directory, where the user's own relative paths point.
    if (create && chdir(data.path.empty() ? "/" : data.path.c_str()) != 0) {
        error = "cannot enter the data folder " + data.path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace kuvona
