#include <vector>

#include <windows.h>

#include "common/text.h"
#include "common/wide_text.h"
#include "settings/ini.h"
#include "settings/ini_text.h"

namespace kuvona {
namespace {

std::string skipLeadingControls(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= 0x20)
        ++i;
    return s.substr(i);
}

// The profile functions take the file's name in the ANSI code page, which need not be able to spell
// the folder (a Chinese folder on a Western Windows). The folder's short name is plain ASCII.
std::string ansiPath(const std::string& utf8)
{
    const std::wstring wide = wideFromUtf8(utf8);
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                      static_cast<int>(wide.size()), nullptr, 0, nullptr, &lossy);
    if (!lossy) {
        std::string out(static_cast<std::size_t>(n), '\0');
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                            out.data(), n, nullptr, nullptr);
        return out;
    }
    const auto slash = wide.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"." : wide.substr(0, slash);
    std::vector<wchar_t> shortName(MAX_PATH);
    const DWORD m = GetShortPathNameW(folder.c_str(), shortName.data(), MAX_PATH);
    if (m == 0 || m >= MAX_PATH)
        return {};
    const std::string name = utf8FromWide(slash == std::wstring::npos ? wide : wide.substr(slash + 1));
    return utf8FromWide(std::wstring_view(shortName.data(), m)) + "\\" + name;
}

} // namespace

std::string readIniValue(const std::string& fileName, const std::string& section, const std::string& key,
                         const std::string& defaultValue)
{
    const std::string file = ansiPath(bytesToText(skipLeadingControls(fileName)));
    const std::string sec = bytesToText(skipLeadingControls(section));
    const std::string k = bytesToText(skipLeadingControls(key));
    // An absent section or key would make Windows list the names instead of reading a value.
    if (file.empty() || sec.empty() || k.empty())
        return {};
    std::vector<char> buffer(kIniValueLimit + 1);
    const DWORD n = GetPrivateProfileStringA(sec.c_str(), k.c_str(), bytesToText(defaultValue).c_str(),
                                             buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
    return std::string(buffer.data(), n);
}

bool writeIniValue(const std::string& fileName, const std::string& section, const std::string& key,
                   const std::string& value)
{
    const std::string file = ansiPath(bytesToText(fileName));
    const std::string sec = bytesToText(section);
    const std::string k = bytesToText(key);
    const std::string v = bytesToText(value);
    // Windows writes whatever it is given; an entry that would not read back as written is refused
    // here as on Linux.
    if (file.empty() || !ini::storable(sec, k, v))
        return false;
    return WritePrivateProfileStringA(sec.c_str(), k.c_str(), v.c_str(), file.c_str()) != 0;
}

} // namespace kuvona
