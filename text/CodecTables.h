#pragma once
#include <cstdint>

// The constant tables of the table converters, written by tools/codec from the
// system converters and compiled in when KESTREL_CODEC_TABLES names them.
namespace kestrel::codec::tables {

// Code page 932 to Unicode, per byte: the character, or one of these two.
constexpr std::uint16_t Invalid = 0xFFFF;
constexpr std::uint16_t LeadByte = 0xFFFE;
extern const std::uint16_t cp932Bytes[256];
// A lead byte's row of cp932Pairs, one entry per trail byte (character or Invalid).
extern const std::uint8_t cp932PairRow[256];
extern const std::uint16_t cp932Pairs[][256];

// U+0000..U+FFFF to code page 932: cp932EncodeBlock[high byte] is the block of
// cp932EncodeBlocks that holds the low byte's entry; a value below 0x100 is one
// byte, above it a lead and a trail byte; Invalid is no character of the code
// page, Ignored one that iconv takes without writing anything.
constexpr std::uint16_t Ignored = 0xFFFE;
extern const std::uint8_t cp932EncodeBlock[256];
extern const std::uint16_t cp932EncodeBlocks[][256];
// Above U+FFFF nothing has bytes; iconv takes the code points of this range
// (the tag characters) without writing anything, the rest are invalid.
extern const char32_t cp932IgnoredFirst;
extern const char32_t cp932IgnoredLast;

// EUC-JP: JIS X 0208 (lead A1..FE, trail A1..FE) and JIS X 0212 (after 8F), 0 is no character.
extern const std::uint16_t eucJp0208[94 * 94];
extern const std::uint16_t eucJp0212[94 * 94];

} // namespace kestrel::codec::tables
