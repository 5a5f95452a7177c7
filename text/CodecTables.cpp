/*
 * Converts code page 932 to and from UTF-8 by lookup in constant tables, and copies out the EUC-JP
 * tables. convert picks the loop for the converter's direction; the loop takes one character at a
 * time, puts its bytes into a Sink and stops at the first sequence it cannot convert. What came
 * before stays in the output, input is left starting at that sequence, and the returned errno
 * value tells why.
 */
#include "text/CodecTables.h"
#include "text/CodecBackend.h"
#include "text/TextCodec.h"

#include <cerrno>
#include <cstring>

namespace kestrel::codec {

using namespace tables;

struct Cp932Converter::State {
    Direction direction;
};

Cp932Converter::Cp932Converter(Direction direction) : m_state(std::make_unique<State>(State{direction})) {}

// Defined here because the unique_ptr can only delete State where the type is complete.
Cp932Converter::~Cp932Converter() = default;

namespace {

// Output goes through a small buffer, so that a call costs what it converts
// (the loops above call again after every bad byte).
class Sink {
public:
    explicit Sink(std::string& output) : m_output(output) {}
    ~Sink() { flush(); }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    // Room for one more character of up to four bytes.
    char* reserve()
    {
        // With 8188 bytes used, four more still fit; from 8189 on the buffer is emptied first.
        if (m_used > sizeof m_buffer - 4)
            flush();
        return m_buffer + m_used;
    }
    void commit(std::size_t length) { m_used += length; }

private:
    void flush()
    {
        m_output.append(m_buffer, m_used);
        m_used = 0;
    }
    std::string& m_output;
    char m_buffer[8192];
    std::size_t m_used = 0;
};

int toUtf8(std::string_view& input, Sink& sink)
{
    const auto* const begin = reinterpret_cast<const unsigned char*>(input.data());
    const auto* const end = begin + input.size();
    const auto* p = begin;
    int error = 0;
    while (p < end) {
        std::uint16_t c = cp932Bytes[*p];
        std::size_t length = 1;
        if (c == Invalid) {
            error = EILSEQ;
            break;
        }
        if (c == LeadByte) {
            if (end - p < 2) {
                error = EINVAL;
                break;
            }
            // The lead byte picks the row and the trail byte the entry: 81 9B gives U+25CB, and p
            // moves on by two.
            c = cp932Pairs[cp932PairRow[p[0]]][p[1]];
            if (c == Invalid) {
                error = EILSEQ;
                break;
            }
            length = 2;
        }
        unsigned char bytes[4];
        const std::size_t n = EncodeUtf8(c, bytes);
        std::memcpy(sink.reserve(), bytes, n);
        sink.commit(n);
        p += length;
    }
    input.remove_prefix(static_cast<std::size_t>(p - begin));
    return error;
}

int fromUtf8(std::string_view& input, Sink& sink)
{
    std::size_t i = 0;
    int error = 0;
    while (i < input.size()) {
        const auto b0 = static_cast<unsigned char>(input[i]);
        char32_t c = b0;
        std::size_t length = 1;
        if (b0 >= 0x80) {
            length = Utf8SequenceLength(input.substr(i));
            if (length == 0) {
                // iconv's answers: a sequence the input ends in the middle of, or a bad one.
                const std::size_t expected = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
                // E3 81 at the end of the input has 2 of 3 bytes and gives EINVAL; FF can start no
                // sequence and gives EILSEQ.
                error = b0 >= 0xC2 && b0 <= 0xF4 && input.size() - i < expected ? EINVAL : EILSEQ;
                break;
            }
            // The mask strips the length bits from the first byte. For E2 97 8B it is 0F: 02, then
            // 97, then 25CB.
            c = b0 & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k)
                c = (c << 6) | (static_cast<unsigned char>(input[i + k]) & 0x3F);
        }
        std::uint16_t code = Invalid;
        if (c <= 0xFFFF)
            code = cp932EncodeBlocks[cp932EncodeBlock[c >> 8]][c & 0xFF];
        else if (c >= cp932IgnoredFirst && c <= cp932IgnoredLast)
            code = Ignored;
        if (code == Invalid) {
            error = EILSEQ;
            break;
        }
        char* w = sink.reserve();
        // An ignored character still advances i below, so it is consumed without an error and the
        // caller is not told.
        if (code == Ignored) {
            // nothing written
        } else if (code < 0x100) {
            w[0] = static_cast<char>(code);
            sink.commit(1);
        } else {
            w[0] = static_cast<char>(code >> 8);
            w[1] = static_cast<char>(code & 0xFF);
            sink.commit(2);
        }
        i += length;
    }
    input.remove_prefix(i);
    return error;
}

} // namespace

int Cp932Converter::convert(std::string_view& input, std::string& output)
{
    // The sink's destructor appends the last buffered bytes, so output is complete only once this
    // function has returned.
    Sink sink(output);
    return m_state->direction == ToUtf8 ? toUtf8(input, sink) : fromUtf8(input, sink);
}

// Neither loop carries anything from one call to the next, so there is nothing to reset.
void Cp932Converter::reset() {}

bool LoadEucJpTables(EucJpTable& jis0208, EucJpTable& jis0212)
{
    // All four arrays have 94 * 94 = 8836 cells in the same order, so one index serves them.
    for (std::size_t code = 0; code < jis0208.size(); ++code) {
        jis0208[code] = eucJp0208[code];
        jis0212[code] = eucJp0212[code];
    }
    return true;
}

} // namespace kestrel::codec
