#include <windows.h>

#include "common/gbk.h"
#include "common/wide_text.h"

namespace kuvona {

std::string gbk(std::string_view utf8)
{
    // Bad UTF-8 becomes U+FFFD here, which GBK cannot hold: "?".
    return gbkFromWide(wideFromUtf8(utf8));
}

std::string utf8FromGbk(std::string_view gbkText)
{
    // Character by character, so that each byte that starts no valid character becomes one U+FFFD
    // rather than the code page's default character.
    std::wstring wide;
    wide.reserve(gbkText.size());
    std::size_t i = 0;
    while (i < gbkText.size()) {
        const auto b = static_cast<unsigned char>(gbkText[i]);
        if (b < 0x80) {
            wide.push_back(static_cast<wchar_t>(b));
            ++i;
            continue;
        }
        wchar_t w[2];
        const int length = (b >= 0x81 && b <= 0xFE && i + 1 < gbkText.size()) ? 2 : 1;
        if (MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbkText.data() + i, length, w, 2) == 1) {
            wide.push_back(w[0]);
            i += static_cast<std::size_t>(length);
        } else {
            wide.push_back(L'\xFFFD');
            ++i;
        }
    }
    return utf8FromWide(wide);
}

} // namespace kuvona
