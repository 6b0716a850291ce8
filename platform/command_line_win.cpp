#include <windows.h>

#include "platform/command_line.h"
// After windows.h, which it needs.
#include <shellapi.h>

#include "common/wide_text.h"

namespace kuvona {

std::vector<std::string> commandLineArguments(int, char**)
{
    std::vector<std::string> out;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return out;
    for (int i = 1; i < count; ++i)
        out.push_back(utf8FromWide(wide[i]));
    LocalFree(wide);
    return out;
}

void useUtf8Console()
{
    SetConsoleOutputCP(CP_UTF8);
}

} // namespace kuvona
