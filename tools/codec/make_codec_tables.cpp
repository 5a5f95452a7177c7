// Writes the code-page tables of the table converters (text/CodecTables.h)
// from this build's own converters, glibc iconv and ICU, asking them about
// every byte, byte pair and code point:
//   kestrel_codec_tables OUT.cpp
// It stops with an error where an answer would not fit the tables, so that a
// build on the tables converts exactly as this one does.
#include "text/CodecBackend.h"
#include "text/CodecTables.h"
#include "text/TextCodec.h"

#include <gnu/libc-version.h>
#include <unicode/uversion.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using kestrel::codec::Cp932Converter;
using namespace kestrel::codec::tables;

namespace {

using Block = std::vector<std::uint16_t>;

struct Answer {
    int error;
    std::size_t consumed;
    std::string output;
};

Answer ask(Cp932Converter& converter, const std::string& input)
{
    std::string_view rest = input;
    Answer answer{0, 0, {}};
    answer.error = converter.convert(rest, answer.output);
    answer.consumed = input.size() - rest.size();
    converter.reset();
    return answer;
}

std::string hex(const std::string& bytes)
{
    std::string out;
    for (unsigned char b : bytes) {
        char word[4];
        std::snprintf(word, sizeof word, "%s%02X", out.empty() ? "" : " ", b);
        out += word;
    }
    return out;
}

[[noreturn]] void unexpected(const char* what, const std::string& input, const Answer& answer)
{
    throw std::runtime_error(std::string(what) + ": " + hex(input) + " gave error " + std::to_string(answer.error) +
                             " after " + std::to_string(answer.consumed) + " bytes, output " + hex(answer.output));
}

// The one BMP character that output holds, or throws.
std::uint16_t oneCharacter(const std::string& input, const Answer& answer)
{
    const std::size_t length = kestrel::Utf8SequenceLength(answer.output);
    if (length == 0 || length != answer.output.size() || length > 3)
        unexpected("not one character of the BMP", input, answer);
    const auto b0 = static_cast<unsigned char>(answer.output[0]);
    char32_t c = length == 1 ? b0 : b0 & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(answer.output[k]) & 0x3F);
    if (c == Invalid || c == LeadByte)
        unexpected("a character the tables use as a mark", input, answer);
    return static_cast<std::uint16_t>(c);
}

std::string utf8(char32_t c)
{
    unsigned char bytes[4];
    return std::string(reinterpret_cast<const char*>(bytes), kestrel::EncodeUtf8(c, bytes));
}

struct Cp932Decoding {
    std::vector<std::uint16_t> bytes = std::vector<std::uint16_t>(256);
    std::vector<std::uint8_t> pairRow = std::vector<std::uint8_t>(256, 0);
    std::vector<Block> pairs;
};

Cp932Decoding askCp932Decoding()
{
    Cp932Converter converter(Cp932Converter::ToUtf8);
    Cp932Decoding d;
    for (int b = 0; b < 256; ++b) {
        const std::string input(1, static_cast<char>(b));
        const Answer a = ask(converter, input);
        if (a.error == 0 && a.consumed == 1)
            d.bytes[b] = oneCharacter(input, a);
        else if (a.error == EINVAL && a.consumed == 0 && a.output.empty())
            d.bytes[b] = LeadByte;
        else if (a.error == EILSEQ && a.consumed == 0 && a.output.empty())
            d.bytes[b] = Invalid;
        else
            unexpected("a byte", input, a);
    }
    for (int lead = 0; lead < 256; ++lead) {
        if (d.bytes[lead] != LeadByte)
            continue;
        Block row(256);
        for (int trail = 0; trail < 256; ++trail) {
            const std::string input{static_cast<char>(lead), static_cast<char>(trail)};
            const Answer a = ask(converter, input);
            if (a.error == 0 && a.consumed == 2)
                row[trail] = oneCharacter(input, a);
            else if (a.error == EILSEQ && a.consumed == 0 && a.output.empty())
                row[trail] = Invalid;
            else
                unexpected("a byte pair", input, a);
        }
        if (d.pairs.size() > 255)
            throw std::runtime_error("more lead bytes than the row index holds");
        d.pairRow[lead] = static_cast<std::uint8_t>(d.pairs.size());
        d.pairs.push_back(std::move(row));
    }
    return d;
}

struct Cp932Encoding {
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(256);
    std::vector<Block> blocks;
    char32_t ignoredFirst = 1, ignoredLast = 0; // none
};

Cp932Encoding askCp932Encoding()
{
    Cp932Converter converter(Cp932Converter::FromUtf8);
    Cp932Encoding e;
    std::vector<std::uint16_t> codes(0x10000, Invalid);
    std::vector<char32_t> ignored; // above the BMP
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue; // not characters: the callers never pass them on
        const std::string input = utf8(c);
        const Answer a = ask(converter, input);
        const auto& out = a.output;
        if (a.error == EILSEQ && a.consumed == 0 && out.empty())
            continue; // Invalid
        if (a.error != 0 || a.consumed != input.size())
            unexpected("a code point", input, a);
        if (out.empty()) {
            if (c > 0xFFFF)
                ignored.push_back(c);
            else
                codes[c] = Ignored;
            continue;
        }
        if (c > 0xFFFF)
            unexpected("a code point above the BMP that has bytes", input, a);
        const auto first = static_cast<unsigned char>(out[0]);
        const std::uint16_t code =
            out.size() == 2 ? static_cast<std::uint16_t>(first << 8 | static_cast<unsigned char>(out[1])) : first;
        if (out.size() > 2 || (out.size() == 2 && (first == 0 || code == Invalid || code == Ignored)))
            unexpected("a code point's bytes", input, a);
        codes[c] = code;
    }
    if (!ignored.empty()) {
        e.ignoredFirst = ignored.front();
        e.ignoredLast = ignored.back();
        if (e.ignoredLast - e.ignoredFirst + 1 != ignored.size())
            throw std::runtime_error("the code points iconv takes without bytes are not one range");
    }
    // Blocks of 256 code points, each stored once; block 0 is the empty one.
    std::map<Block, std::uint8_t> seen;
    const Block empty(256, Invalid);
    seen[empty] = 0;
    e.blocks.push_back(empty);
    for (int high = 0; high < 256; ++high) {
        Block block(codes.begin() + high * 256, codes.begin() + high * 256 + 256);
        auto [it, added] = seen.try_emplace(block, static_cast<std::uint8_t>(e.blocks.size()));
        if (added) {
            if (e.blocks.size() > 255)
                throw std::runtime_error("more blocks than the block index holds");
            e.blocks.push_back(std::move(block));
        }
        e.block[high] = it->second;
    }
    return e;
}

// Numbers as hex words in braces, sixteen to a line.
template <typename T> std::string braced(const std::vector<T>& values, const std::string& indent)
{
    std::string out = "{";
    for (std::size_t i = 0; i < values.size(); ++i) {
        char word[12];
        std::snprintf(word, sizeof word, "0x%0*X,", static_cast<int>(sizeof(T) * 2), static_cast<unsigned>(values[i]));
        out += i % 16 ? " " : "\n" + indent;
        out += word;
    }
    return out + "\n" + indent.substr(4) + "}";
}

template <typename T> void writeArray(std::string& out, const char* declaration, const std::vector<T>& values)
{
    out += std::string(declaration) + " = " + braced(values, "    ") + ";\n\n";
}

void writeRows(std::string& out, const char* declaration, const std::vector<Block>& rows)
{
    out += std::string(declaration) + " = {\n";
    for (const Block& row : rows)
        out += "    " + braced(row, "        ") + ",\n";
    out += "};\n\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.cpp\n", argv[0]);
        return 2;
    }
    try {
        const Cp932Decoding decoding = askCp932Decoding();
        const Cp932Encoding encoding = askCp932Encoding();
        auto jis0208 = std::make_unique<kestrel::codec::EucJpTable>();
        auto jis0212 = std::make_unique<kestrel::codec::EucJpTable>();
        if (!kestrel::codec::LoadEucJpTables(*jis0208, *jis0212))
            throw std::runtime_error("no EUC-JP converter");

        std::string out;
        out += "// Written by tools/codec/make_codec_tables from glibc ";
        out += gnu_get_libc_version();
        out += " iconv \"CP932\" and ICU " U_ICU_VERSION " \"EUC-JP\". Do not edit.\n";
        out += "// clang-format off\n#include \"text/CodecTables.h\"\n\nnamespace kestrel::codec::tables {\n\n";
        writeArray(out, "const std::uint16_t cp932Bytes[256]", decoding.bytes);
        writeArray(out, "const std::uint8_t cp932PairRow[256]", decoding.pairRow);
        writeRows(out, "const std::uint16_t cp932Pairs[][256]", decoding.pairs);
        writeArray(out, "const std::uint8_t cp932EncodeBlock[256]", encoding.block);
        writeRows(out, "const std::uint16_t cp932EncodeBlocks[][256]", encoding.blocks);
        char range[128];
        std::snprintf(range, sizeof range,
                      "const char32_t cp932IgnoredFirst = 0x%X;\nconst char32_t cp932IgnoredLast = 0x%X;\n\n",
                      static_cast<unsigned>(encoding.ignoredFirst), static_cast<unsigned>(encoding.ignoredLast));
        out += range;
        writeArray(out, "const std::uint16_t eucJp0208[94 * 94]",
                   std::vector<std::uint16_t>(jis0208->begin(), jis0208->end()));
        writeArray(out, "const std::uint16_t eucJp0212[94 * 94]",
                   std::vector<std::uint16_t>(jis0212->begin(), jis0212->end()));
        out += "} // namespace kestrel::codec::tables\n";

        std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
        file << out;
        file.close();
        if (!file) {
            std::remove(argv[1]);
            throw std::runtime_error(std::string("cannot write ") + argv[1]);
        }
        std::printf("%s: %zu bytes; %zu lead bytes, %zu blocks of code points\n", argv[1], out.size(),
                    decoding.pairs.size(), encoding.blocks.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrel_codec_tables: %s\n", e.what());
        return 1;
    }
    return 0;
}
