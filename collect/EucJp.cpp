#include "collect/EucJp.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <memory>
#include <string>

namespace kestrel {
namespace {

struct ConverterDeleter {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterDeleter>;

// ICU's own substitute for this table is U+001A; browsers and Windows show U+FFFD.
void replaceInvalid(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                    UConverterCallbackReason reason, UErrorCode* error)
{
    if (reason > UCNV_IRREGULAR)
        return; // reset, close, clone: nothing to write
    static const UChar replacement = 0xFFFD;
    *error = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

// ICU's "EUC-JP" table was built from code page 51932.
Converter openEucJp()
{
    UErrorCode error = U_ZERO_ERROR;
    Converter converter(ucnv_open("EUC-JP", &error));
    if (U_FAILURE(error) || !converter)
        return nullptr;
    ucnv_setToUCallBack(converter.get(), replaceInvalid, nullptr, nullptr, nullptr, &error);
    if (U_FAILURE(error))
        return nullptr;
    return converter;
}

} // namespace

bool EucJpToUtf8(std::string_view bytes, std::string& utf8)
{
    utf8.clear();
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX / 2))
        return false; // ICU counts in int32_t
    Converter converter = openEucJp();
    if (!converter)
        return false;

    // Every byte yields at most one UTF-16 unit (the table is all BMP, and a
    // bad byte becomes one U+FFFD), so one pass fills the buffer; grow anyway
    // rather than trust that.
    std::u16string units(bytes.size() + 16, u'\0');
    const char* source = bytes.data();
    const char* const sourceEnd = bytes.data() + bytes.size();
    std::size_t written = 0;
    for (;;) {
        UErrorCode error = U_ZERO_ERROR;
        UChar* target = reinterpret_cast<UChar*>(units.data()) + written;
        UChar* const targetEnd = reinterpret_cast<UChar*>(units.data()) + units.size();
        ucnv_toUnicode(converter.get(), &target, targetEnd, &source, sourceEnd, nullptr, true, &error);
        written = static_cast<std::size_t>(target - reinterpret_cast<UChar*>(units.data()));
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            units.resize(units.size() * 2);
            continue;
        }
        if (U_FAILURE(error))
            return false;
        break;
    }

    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    utf8.resize(written * 3);
    u_strToUTF8WithSub(utf8.data(), static_cast<int32_t>(utf8.size()), &length,
                       reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(written),
                       0xFFFD, nullptr, &error);
    if (U_FAILURE(error)) {
        utf8.clear();
        return false;
    }
    utf8.resize(static_cast<std::size_t>(length));
    return true;
}

} // namespace kestrel
