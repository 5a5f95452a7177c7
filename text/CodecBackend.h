#pragma once
#include <array>
#include <memory>
#include <string>
#include <string_view>

// The converters under TextCodec and EucJp. Two builds of them exist: the system
// libraries (iconv, ICU) and constant tables generated from those libraries by
// tools/codec, for platforms that have neither. Only the converters differ: the
// loops and replacements around them are shared, so both give the same bytes.
namespace kestrel::codec {

// Code page 932 one way or the other, as glibc iconv "CP932" converts it.
class Cp932Converter {
public:
    enum Direction { ToUtf8, FromUtf8 };
    explicit Cp932Converter(Direction direction);
    ~Cp932Converter();
    Cp932Converter(const Cp932Converter&) = delete;
    Cp932Converter& operator=(const Cp932Converter&) = delete;

    // Converts as much as it can and advances input past it; returns 0 when all
    // went through, else iconv's error: EILSEQ (input stops at the bad sequence)
    // or EINVAL (a sequence cut off by the end of the input).
    int convert(std::string_view& input, std::string& output);
    void reset();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The characters of the JIS X 0208 and JIS X 0212 tables of EUC-JP as code page
// 51932 reads them, row by row (lead A1..FE, trail A1..FE); 0 is no character.
constexpr int EucJpCells = 94;
using EucJpTable = std::array<char16_t, EucJpCells * EucJpCells>;
bool LoadEucJpTables(EucJpTable& jis0208, EucJpTable& jis0212);

} // namespace kestrel::codec
