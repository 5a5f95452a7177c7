#include "collect/EucJp.h"
#include "collect/TextCodec.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kestrel {
namespace {

// The decoding follows the WHATWG EUC-JP decoder; the characters of its two
// 94 x 94 tables come from ICU's "EUC-JP" converter, whose table was built
// from code page 51932 (NEC row 13, NEC-selected IBM kanji).
constexpr int Cells = 94;
constexpr char16_t Unmapped = 0;

// A character as its UTF-8 bytes and their count (0: no character).
struct Utf8Char {
    unsigned char bytes[3];
    unsigned char length;
};
static_assert(sizeof(Utf8Char) == 4);

using Table = std::array<Utf8Char, Cells * Cells>;

struct Tables {
    Table jis0208{};                              // lead A1..FE, trail A1..FE
    Table jis0212{};                              // 8F, then A1..FE, A1..FE
    std::array<Utf8Char, 0xDF - 0xA1 + 1> kana{}; // 8E A1..DF: U+FF61..U+FF9F
};

constexpr Utf8Char toUtf8Char(char16_t c)
{
    unsigned char bytes[4]{};
    const std::size_t length = EncodeUtf8(c, bytes); // at most 3: no surrogate reaches here
    return {{bytes[0], bytes[1], bytes[2]}, static_cast<unsigned char>(length)};
}

constexpr Utf8Char Replacement = toUtf8Char(0xFFFD);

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
bool fillTable(UConverter* converter, const std::string& prefix, Table& table)
{
    const std::size_t codeLength = prefix.size() + 2;
    std::string source;
    source.reserve(table.size() * codeLength);
    for (int lead = 0; lead < Cells; ++lead)
        for (int trail = 0; trail < Cells; ++trail) {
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
    std::vector<char16_t> characters(table.size(), Unmapped);
    const std::size_t count = static_cast<std::size_t>(target - units.data());
    for (std::size_t i = 0; i < count; ++i) {
        if (offsets[i] < 0 || static_cast<std::size_t>(offsets[i]) % codeLength != 0)
            continue;
        const std::size_t code = static_cast<std::size_t>(offsets[i]) / codeLength;
        if (code >= table.size())
            continue;
        ++perCode[code];
        const char16_t unit = units[i];
        characters[code] = (unit == NoMapping || (unit >= 0xD800 && unit <= 0xDFFF)) ? Unmapped : unit;
    }
    // A code that gave more than one unit is not a plain character: leave it out.
    for (std::size_t code = 0; code < table.size(); ++code)
        table[code] = (perCode[code] == 1 && characters[code] != Unmapped) ? toUtf8Char(characters[code]) : Utf8Char{};
    return true;
}

std::unique_ptr<const Tables> buildTables()
{
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterDeleter> converter(ucnv_open("EUC-JP", &error));
    if (U_FAILURE(error) || !converter)
        return nullptr;
    ucnv_setToUCallBack(converter.get(), markUnmapped, nullptr, nullptr, nullptr, &error);
    if (U_FAILURE(error))
        return nullptr;
    auto tables = std::make_unique<Tables>();
    if (!fillTable(converter.get(), "", tables->jis0208) || !fillTable(converter.get(), "\x8F", tables->jis0212))
        return nullptr;
    for (std::size_t i = 0; i < tables->kana.size(); ++i)
        tables->kana[i] = toUtf8Char(static_cast<char16_t>(0xFF61 + i));
    return tables;
}

// Built on first use, then only read (thread-safe initialisation).
const Tables* tables()
{
    static const std::unique_ptr<const Tables> built = buildTables();
    return built.get();
}

bool inRange(unsigned char b)
{
    return b >= 0xA1 && b <= 0xFE;
}

// Writes all four bytes (the room is there) and moves on by the character's length.
inline char* put(char* w, const Utf8Char& c)
{
    std::memcpy(w, &c, sizeof c);
    return w + c.length;
}

// Input is taken in blocks; before each, the output gets room for the worst
// case of that block (three bytes per input byte, and a sequence running past
// its end), so the inner loop never checks for room.
constexpr std::size_t BlockBytes = 4096;
constexpr std::size_t MaxOutputPerByte = 3;
constexpr std::size_t Slack = 3 * MaxOutputPerByte + sizeof(Utf8Char);

} // namespace

bool EucJpToUtf8(std::string_view bytes, std::string& utf8)
{
    utf8.clear();
    const Tables* t = tables();
    if (t == nullptr)
        return false;

    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    // Pages are mostly ASCII markup and two-byte kanji: one and a half bytes
    // out per byte in is enough unless the page is full of bad bytes.
    utf8.resize(bytes.size() + bytes.size() / 2 + 16);
    std::size_t used = 0;
    while (p < end) {
        const std::size_t block = std::min<std::size_t>(BlockBytes, static_cast<std::size_t>(end - p));
        const std::size_t room = block * MaxOutputPerByte + Slack;
        if (utf8.size() - used < room)
            utf8.resize(std::max(utf8.size() * 2, used + room));
        char* w = utf8.data() + used;
        const unsigned char* const blockEnd = p + block;
        while (p < blockEnd) {
            // Copy runs of ASCII eight bytes at a time.
            while (blockEnd - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                if (word & 0x8080808080808080ULL)
                    break;
                std::memcpy(w, p, 8);
                p += 8;
                w += 8;
            }
            // Runs of two-byte characters (the text of the page).
            while (blockEnd - p >= 2 && inRange(p[0]) && inRange(p[1])) {
                const Utf8Char& c = t->jis0208[(p[0] - 0xA1) * Cells + (p[1] - 0xA1)];
                if (c.length == 0)
                    break;
                w = put(w, c);
                p += 2;
            }
            if (p == blockEnd)
                break;
            const unsigned char lead = *p++;
            if (lead < 0x80) {
                *w++ = static_cast<char>(lead);
                continue;
            }
            if (lead != 0x8E && lead != 0x8F && !inRange(lead)) {
                w = put(w, Replacement);
                continue;
            }
            if (p == end) { // a lead byte cut off by the end of the page
                w = put(w, Replacement);
                break;
            }
            unsigned char next = *p;
            const Utf8Char* c = nullptr;
            if (inRange(lead)) {
                if (inRange(next))
                    c = &t->jis0208[(lead - 0xA1) * Cells + (next - 0xA1)];
            } else if (lead == 0x8E) {
                if (next >= 0xA1 && next <= 0xDF)
                    c = &t->kana[next - 0xA1];
            } else if (inRange(next)) { // 0x8F: JIS X 0212, one more byte
                ++p;
                if (p == end) {
                    w = put(w, Replacement);
                    break;
                }
                const unsigned char row = next;
                next = *p;
                if (inRange(next))
                    c = &t->jis0212[(row - 0xA1) * Cells + (next - 0xA1)];
            }
            if (c != nullptr && c->length != 0) {
                w = put(w, *c);
                ++p;
                continue;
            }
            // An invalid sequence is one U+FFFD; the byte that ended it is
            // kept when it is ASCII, swallowed otherwise.
            w = put(w, Replacement);
            if (next >= 0x80)
                ++p;
        }
        used = static_cast<std::size_t>(w - utf8.data());
    }
    utf8.resize(used);
    return true;
}

} // namespace kestrel
