/*
 * Converts page bytes to UTF-8 text according to their code page. UTF-8 input is copied when well
 * formed and goes through SanitizeUtf8 otherwise, so it does not count as a failure; EUC-JP goes
 * to its own decoder. DecodeMultiByte reports failure by its result, which DecodeHtml turns into
 * an EConvertError.
 */
#include "collect/Decode.h"

#include "collect/EucJp.h"
#include "collect/TextCodec.h"

#include <cstdint>
#include <cstring>

namespace kestrel {
namespace {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF). Most pages are: then they are taken as they are.
bool isValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            // The mask tests the top bit of all eight bytes at once; if none is set they are all
            // ASCII, whatever the byte order.
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        std::size_t length = 0;
        // Bounds for the second byte, narrowed below for four lead bytes: E0 80 80 fails because
        // 80 is under A0 (overlong), ED A0 80 because A0 is over 9F (a surrogate).
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // Has to precede the loop, which reads up to p[length - 1].
        if (static_cast<std::size_t>(end - p) < length)
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            if (p[i] < lo || p[i] > hi)
                return false;
            // Only the second byte has a narrowed range; the rest take 80 to BF.
            lo = 0x80;
            hi = 0xBF;
        }
        p += length;
    }
    return true;
}

} // namespace

bool DecodeMultiByte(int codePage, std::string_view bytes, std::string& text)
{
    bool ok = false;
    switch (codePage) {
    case CodePageUtf8:
        if (isValidUtf8(bytes))
            text.assign(bytes);
        else
            text = SanitizeUtf8(bytes);
        ok = true;
        break;
    case CodePageEucJp:
        ok = EucJpToUtf8(bytes, text);
        break;
    default:
        break;
    }
    // An unknown code page also ends here, with false and an empty text.
    if (!ok)
        text.clear();
    return ok;
}

std::string DecodeHtml(std::string_view body, int codePage)
{
    std::string text;
    if (!DecodeMultiByte(codePage, body, text))
        throw EConvertError("HTMLの文字コードの変換に失敗しました。");
    return text;
}

} // namespace kestrel
