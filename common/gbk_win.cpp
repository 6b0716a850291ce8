#include <windows.h>

#include "common/gbk.h"
#include "common/wide_text.h"

namespace kuvona {
namespace {

// Code page 936 named explicitly: the ANSI code page of the machine may be any other.
constexpr UINT kGbk = 936;

} // namespace

std::string gbk(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    // Bad UTF-8 becomes U+FFFD here, which GBK cannot hold: "?" below.
    std::wstring wide = wideFromUtf8(utf8);
    // GBK holds nothing outside the Basic Multilingual Plane: a surrogate pair is one character,
    // one "?", not two.
    std::wstring bmp;
    bmp.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size() &&
                          wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF;
        bmp.push_back(pair ? L'?' : wide[i]);
        i += pair ? 1 : 0;
    }
    wide.swap(bmp);
    const int wn = static_cast<int>(wide.size());
    // No best fit: a character GBK lacks is "?", never a look-alike.
    const int n = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide.data(), wn, nullptr, 0, "?", nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide.data(), wn, out.data(), n, "?", nullptr);
    return out;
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
        if (MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbkText.data() + i, length, w, 2) == 1) {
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
