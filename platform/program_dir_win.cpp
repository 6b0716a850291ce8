#include <vector>

#include <windows.h>

#include "common/wide_text.h"
#include "platform/program_dir.h"

namespace kuvona {

std::string directoryOf(const std::string& executablePath)
{
    const auto slash = executablePath.find_last_of("\\/");
    if (slash == std::string::npos)
        return ".";
    return executablePath.substr(0, slash);
}

// A Windows copy is portable: unpacked anywhere, it keeps Danhao.edb and set.ini beside itself.
bool keepsFilesBesideProgram(const std::string&)
{
    return true;
}

DataDirectory locateDataDirectory(const std::string& programDir, bool besideProgram, bool)
{
    if (besideProgram)
        return {programDir, {}};
    return {{}, "no data folder: a Windows copy keeps its files beside the program"};
}

bool initProgramDirectory(bool create, std::string& error)
{
    // A path of more than MAX_PATH characters is cut short without an error: grow until it fits.
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            error = "cannot find the program's own file";
            return false;
        }
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::string dir = directoryOf(utf8FromWide(std::wstring_view(path.data(), path.size())));
    setProgramDirectory(dir);
    if (create && !SetCurrentDirectoryW(wideFromUtf8(dir).c_str())) {
        error = "cannot enter the program's folder " + dir;
        return false;
    }
    return true;
}

} // namespace kuvona
