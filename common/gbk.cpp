#include "common/gbk.h"

#include <cerrno>

#include <iconv.h>

namespace kuvona {
namespace {

// The length of the UTF-8 sequence a byte starts; 1 for a byte that starts none.
std::size_t utf8SequenceLength(unsigned char lead)
{
    return lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 1;
}

std::string convert(std::string_view in, const char* to, const char* from, std::string_view replacement,
                    bool fromUtf8)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(in);
    std::string out;
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char buffer[1024];
    while (srcLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // EILSEQ or EINVAL (truncated input): skip the character, or one byte of GBK, and mark it.
            // A whole UTF-8 character that GBK lacks is one mark, however many bytes it takes.
            std::size_t skip = 1;
            if (fromUtf8) {
                const std::size_t length = utf8SequenceLength(static_cast<unsigned char>(*src));
                std::size_t valid = 1;
                while (valid < length && valid < srcLeft &&
                       (static_cast<unsigned char>(src[valid]) & 0xC0) == 0x80)
                    ++valid;
                skip = valid == length ? length : 1;
            }
            out.append(replacement);
            src += skip;
            srcLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

std::string gbk(std::string_view utf8)
{
    return convert(utf8, "GBK", "UTF-8", "?", true);
}

std::string utf8FromGbk(std::string_view gbkText)
{
    return convert(gbkText, "UTF-8", "GBK", "\xEF\xBF\xBD", false);
}

} // namespace kuvona
