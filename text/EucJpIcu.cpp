#include "text/CodecBackend.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::codec {
namespace {

// ICU's "EUC-JP" converter's table was built from code page 51932 (NEC row 13,
// NEC-selected IBM kanji).
struct ConverterDeleter {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

constexpr char16_t NoMapping = 0xFFFF; // never a character of the table

void markUnmapped(const void*, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
                  UErrorCode* error)
{
    if (reason > UCNV_IRREGULAR)
        return;
    *error = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &NoMapping, 1, 0, error);
}

// Every code of one table (prefix + lead + trail, in table order) through ICU
// in one call; the offsets tie each character to its code.
bool fillTable(UConverter* converter, const std::string& prefix, EucJpTable& table)
{
    const std::size_t codeLength = prefix.size() + 2;
    std::string source;
    source.reserve(table.size() * codeLength);
    for (int lead = 0; lead < EucJpCells; ++lead)
        for (int trail = 0; trail < EucJpCells; ++trail) {
            source += prefix;
            source += static_cast<char>(0xA1 + lead);
            source += static_cast<char>(0xA1 + trail);
        }
    std::vector<UChar> units(source.size() + 16);
    std::vector<int32_t> offsets(units.size());
    UChar* target = units.data();
    const char* input = source.data();
    UErrorCode error = U_ZERO_ERROR;
    ucnv_reset(converter);
    ucnv_toUnicode(converter, &target, units.data() + units.size(), &input, source.data() + source.size(),
                   offsets.data(), true, &error);
    if (U_FAILURE(error))
        return false;
    std::vector<int> perCode(table.size(), 0);
    std::vector<char16_t> characters(table.size(), 0);
    const std::size_t count = static_cast<std::size_t>(target - units.data());
    for (std::size_t i = 0; i < count; ++i) {
        if (offsets[i] < 0 || static_cast<std::size_t>(offsets[i]) % codeLength != 0)
            continue;
        const std::size_t code = static_cast<std::size_t>(offsets[i]) / codeLength;
        if (code >= table.size())
            continue;
        ++perCode[code];
        const char16_t unit = units[i];
        characters[code] = (unit == NoMapping || (unit >= 0xD800 && unit <= 0xDFFF)) ? 0 : unit;
    }
    // A code that gave more than one unit is not a plain character: leave it out.
    for (std::size_t code = 0; code < table.size(); ++code)
        table[code] = perCode[code] == 1 ? characters[code] : 0;
    return true;
}

} // namespace

bool LoadEucJpTables(EucJpTable& jis0208, EucJpTable& jis0212)
{
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterDeleter> converter(ucnv_open("EUC-JP", &error));
    if (U_FAILURE(error) || !converter)
        return false;
    ucnv_setToUCallBack(converter.get(), markUnmapped, nullptr, nullptr, nullptr, &error);
    if (U_FAILURE(error))
        return false;
    return fillTable(converter.get(), "", jis0208) && fillTable(converter.get(), "\x8F", jis0212);
}

} // namespace kestrel::codec
