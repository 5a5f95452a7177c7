/*
 * Converts in two steps, UTF-8 to UTF-16 and then to EUC-JP, because ICU's converters work from
 * UTF-16; a step that reports failure throws.
 */
#pragma once
// UTF-8 test text as the EUC-JP bytes a store host would send (ICU's table,
// the one the reader decodes with).

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrel::test {

inline std::string toEucJp(std::string_view utf8) {
    UErrorCode error = U_ZERO_ERROR;
    // UTF-16 never needs more units than UTF-8 has bytes, so this fits, with one spare for the
    // terminator.
    std::u16string units(utf8.size() + 1, u'\0');
    int32_t length = 0;
    u_strFromUTF8(reinterpret_cast<UChar *>(units.data()), static_cast<int32_t>(units.size()),
                  &length, utf8.data(), static_cast<int32_t>(utf8.size()), &error);
    if (U_FAILURE(error))
        throw std::runtime_error("bad UTF-8 in a test text");
    std::unique_ptr<UConverter, void (*)(UConverter *)> converter(ucnv_open("EUC-JP", &error),
                                                                  ucnv_close);
    if (U_FAILURE(error))
        throw std::runtime_error("no EUC-JP converter");
    // Three bytes is the longest EUC-JP character: 2 units get 10 bytes, including 4 spare.
    std::string bytes(static_cast<std::size_t>(length) * 3 + 4, '\0');
    const int32_t written =
        ucnv_fromUChars(converter.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
                        reinterpret_cast<const UChar *>(units.data()), length, &error);
    if (U_FAILURE(error))
        throw std::runtime_error("text not representable in EUC-JP");
    // Cuts the unused tail, which would otherwise remain as zero bytes.
    bytes.resize(static_cast<std::size_t>(written));
    return bytes;
}

} // namespace kestrel::test
