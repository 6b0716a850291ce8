#include <windows.h>

#include "platform/text_compare.h"

namespace kuvona {
namespace {

// Chinese (PRC), sorted by pinyin: lstrcmpA is CompareStringA in the user's locale, and the texts
// are GBK whatever that locale is.
const LCID kChinesePrc = MAKELCID(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), SORT_DEFAULT);

} // namespace

int compareTextsLinguistic(const std::string& a, const std::string& b)
{
    // -1: up to the first zero byte, as lstrcmpA reads its texts.
    return CompareStringA(kChinesePrc, 0, a.c_str(), -1, b.c_str(), -1) - CSTR_EQUAL;
}

LinguisticKey::LinguisticKey(const std::string& text)
{
    // The sort key compares byte by byte in the same order as CompareStringA with the same flags.
    const int n = LCMapStringA(kChinesePrc, LCMAP_SORTKEY, text.c_str(), -1, nullptr, 0);
    std::string key(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        LCMapStringA(kChinesePrc, LCMAP_SORTKEY, text.c_str(), -1, key.data(), n);
    m_key.reserve(key.size());
    for (const char c : key)
        m_key.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

int LinguisticKey::compare(const LinguisticKey& other) const
{
    const int c = m_key.compare(other.m_key);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

} // namespace kuvona
