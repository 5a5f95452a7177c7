/*
 * Turns bytes of a known code page into UTF-8, reporting failure as false or, for a whole page, as
 * an Error.
 */
#include "text/Decode.h"

#include "text/EucJp.h"
#include "text/TextCodec.h"

namespace kestrel {

bool DecodeMultiByte(int codePage, std::string_view bytes, std::string& text)
{
    bool ok = false;
    switch (codePage) {
    case CodePageUtf8:
        if (IsValidUtf8(bytes))
            text.assign(bytes);
        else
            text = SanitizeUtf8(bytes);
        // Malformed UTF-8 is repaired above, so this branch cannot fail; a code page without a
        // case does.
        ok = true;
        break;
    case CodePageEucJp:
        ok = EucJpToUtf8(bytes, text);
        break;
    default:
        break;
    }
    if (!ok)
        text.clear();
    return ok;
}

std::string DecodeHtml(std::string_view body, int codePage)
{
    std::string text;
    if (!DecodeMultiByte(codePage, body, text))
        throw Error(ErrorKind::Decoding, DetailData(ErrorDetail::PageEncoding));
    return text;
}

} // namespace kestrel
