/*
 * Converts code page 932 to and from UTF-8 through one iconv descriptor, opened by the constructor
 * and closed with the converter.
 */
#include "text/CodecBackend.h"
#include "text/Error.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace kestrel::codec {

struct Cp932Converter::State {
    struct Closer {
        void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
    };
    std::unique_ptr<void, Closer> cd;
    iconv_t handle() const { return static_cast<iconv_t>(cd.get()); }
};

// One conversion descriptor per converter: iconv_t carries shift state and is not thread-safe.
Cp932Converter::Cp932Converter(Direction direction) : m_state(std::make_unique<State>())
{
    const char* to = direction == ToUtf8 ? "UTF-8" : "CP932";
    const char* from = direction == ToUtf8 ? "CP932" : "UTF-8";
    m_state->cd.reset(iconv_open(to, from));
    // iconv_open reports failure as -1, not null, so the value is released before the throw;
    // otherwise Closer would pass it to iconv_close.
    if (m_state->cd.get() == reinterpret_cast<void*>(-1)) {
        m_state->cd.release();
        throw Error(ErrorKind::Internal, std::string("no converter from ") + from + " to " + to);
    }
}

Cp932Converter::~Cp932Converter() = default;

int Cp932Converter::convert(std::string_view& input, std::string& output)
{
    char buffer[8192];
    auto* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    int error = 0;
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(m_state->handle(), &in, &inLeft, &out, &outLeft);
        // Appended before the error is looked at, so that characters converted ahead of a bad
        // sequence are kept.
        output.append(buffer, out);
        // E2BIG only means that the buffer is full: the loop goes on with an empty one.
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            error = errno;
            break;
        }
    }
    input.remove_prefix(input.size() - inLeft);
    return error;
}

void Cp932Converter::reset()
{
    // Null arguments put the descriptor back into its initial shift state.
    iconv(m_state->handle(), nullptr, nullptr, nullptr, nullptr);
}

} // namespace kestrel::codec
