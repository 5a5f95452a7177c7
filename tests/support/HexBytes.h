#pragma once
#include <string>
#include <string_view>

// Bytes as "E3 81 82": what a failed comparison of encoded text shows.
inline std::string HexBytes(std::string_view bytes) {
    static const char *digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}
