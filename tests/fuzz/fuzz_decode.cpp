// Any bytes through both code pages: always decodes, gives well-formed UTF-8
// (decoding it again as UTF-8 changes nothing) and stays within 3 bytes per byte.
#include "text/Decode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (int codePage : {kestrel::CodePageEucJp, kestrel::CodePageUtf8}) {
        std::string text;
        if (!kestrel::DecodeMultiByte(codePage, bytes, text) || text.size() > 3 * size)
            std::abort();
        std::string again;
        if (!kestrel::DecodeMultiByte(kestrel::CodePageUtf8, text, again) || again != text)
            std::abort();
    }
    return 0;
}
