#pragma once

// UTF-8 and UTF-16 in the Windows build: paths and the texts of the wide Win32 calls. (The program's
// own texts are GBK; common/gbk.h converts those.)

#include <string>
#include <string_view>

namespace kuvona {

std::wstring wideFromUtf8(std::string_view utf8);
std::string utf8FromWide(std::wstring_view wide);

} // namespace kuvona
