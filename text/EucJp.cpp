#include "text/EucJp.h"
#include "text/CodecBackend.h"
#include "text/TextCodec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace kestrel {
namespace {

// The decoding follows the WHATWG EUC-JP decoder; the characters of its two
// 94 x 94 tables are code page 51932's (NEC row 13, NEC-selected IBM kanji).
constexpr int Cells = codec::EucJpCells;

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

constexpr Utf8Char tableChar(char16_t c)
{
    return c == 0 ? Utf8Char{} : toUtf8Char(c);
}

std::unique_ptr<const Tables> buildTables()
{
    auto jis0208 = std::make_unique<codec::EucJpTable>();
    auto jis0212 = std::make_unique<codec::EucJpTable>();
    if (!codec::LoadEucJpTables(*jis0208, *jis0212))
        return nullptr;
    auto tables = std::make_unique<Tables>();
    for (std::size_t code = 0; code < jis0208->size(); ++code) {
        tables->jis0208[code] = tableChar((*jis0208)[code]);
        tables->jis0212[code] = tableChar((*jis0212)[code]);
    }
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
