#pragma once

// UTF-16 in the Windows build: paths are UTF-8 and the program's texts GBK in std::string, and
// become UTF-16 only where they meet a wide Win32 call.

#include <string>
#include <string_view>

namespace kuvona {

std::wstring wideFromUtf8(std::string_view utf8);
std::string utf8FromWide(std::wstring_view wide);

// The program's GBK texts where they meet a wide Win32 call, with code page 936 named explicitly:
// the ANSI code page of the machine may be any other. A character GBK lacks becomes "?".
std::wstring wideFromGbk(std::string_view gbkText);
std::string gbkFromWide(std::wstring_view wide);

} // namespace kuvona
