// The converters over generated tables (the build without iconv and ICU)
// against the system converters, on the same 10 MB text: writing it as code
// page 932, reading that back, and reading its EUC-JP form (where both builds
// look up tables and only building them differs: ICU at first use, nothing for
// the generated ones). Prints the median time of each side and the ratio
// tables / system, rounds alternating; the outputs are checked equal.
//
//   bench_codec [ROUNDS]
#include "text/EucJp.h"
#include "text/TextCodec.h"
#include "tools/codec/TableCodec.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Text like the CSV's: ASCII fields and separators with kana and kanji between
// them, about half the bytes Japanese, in EUC-JP first.
std::string eucJpText(std::size_t bytes)
{
    std::mt19937 random(1);
    std::uniform_int_distribution<int> kind(0, 9), ascii(0x20, 0x7E), kanaTrail(0xA1, 0xF3), kanjiLead(0xB0, 0xCE),
        trail(0xA1, 0xFE), run(1, 12);
    std::string out;
    out.reserve(bytes + 64);
    while (out.size() < bytes) {
        const int k = kind(random);
        for (int n = run(random); n > 0; --n) {
            if (k < 4) {
                out += static_cast<char>(ascii(random));
            } else if (k < 6) {
                out += '\xA4';
                out += static_cast<char>(kanaTrail(random));
            } else {
                out += static_cast<char>(kanjiLead(random));
                out += static_cast<char>(trail(random));
            }
        }
        if (k == 9)
            out += ",\"https://store.example.jp/\",\r\n";
    }
    return out;
}

double seconds(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Side {
    std::function<std::string()> convert;
    std::vector<double> times;
    std::string output;
};

bool compare(const char* what, Side& system, Side& tables, int rounds, std::size_t inputBytes)
{
    for (int round = 0; round < rounds; ++round)
        for (Side* side : {&system, &tables})
            side->times.push_back(seconds([&] { side->output = side->convert(); }));
    const double s = median(system.times), t = median(tables.times);
    std::printf("%-22s system %8.1f ms (%6.1f MB/s)  tables %8.1f ms (%6.1f MB/s)  tables/system %.2f\n", what, s * 1e3,
                inputBytes / s / 1e6, t * 1e3, inputBytes / t / 1e6, t / s);
    if (system.output != tables.output) {
        std::printf("%-22s the outputs differ\n", what);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string euc = eucJpText(10'000'000);

    // First calls: ICU builds its two tables here, the generated ones are there already.
    std::string utf8, scratch;
    const double firstSystem = seconds([&] { kestrel::EucJpToUtf8("\xA4\xA2", scratch); });
    const double firstTables = seconds([&] { kestrel_tables::EucJpToUtf8("\xA4\xA2", scratch); });
    kestrel::EucJpToUtf8(euc, utf8);
    const std::string cp932 = kestrel::Utf8ToCp932(utf8);
    std::printf("bench_codec: %d rounds, median; EUC-JP %zu bytes, UTF-8 %zu bytes, code page 932 %zu bytes\n", rounds,
                euc.size(), utf8.size(), cp932.size());

    bool same = true;
    Side writeSystem{[&] { return kestrel::Utf8ToCp932(utf8); }, {}, {}};
    Side writeTables{[&] { return kestrel_tables::Utf8ToCp932(utf8); }, {}, {}};
    same &= compare("UTF-8 -> code page 932", writeSystem, writeTables, rounds, utf8.size());
    Side readSystem{[&] { return kestrel::Cp932ToUtf8(cp932); }, {}, {}};
    Side readTables{[&] { return kestrel_tables::Cp932ToUtf8(cp932); }, {}, {}};
    same &= compare("code page 932 -> UTF-8", readSystem, readTables, rounds, cp932.size());
    Side eucSystem{[&] {
                       std::string out;
                       kestrel::EucJpToUtf8(euc, out);
                       return out;
                   },
                   {},
                   {}};
    Side eucTables{[&] {
                       std::string out;
                       kestrel_tables::EucJpToUtf8(euc, out);
                       return out;
                   },
                   {},
                   {}};
    same &= compare("EUC-JP -> UTF-8", eucSystem, eucTables, rounds, euc.size());
    std::printf("%-22s system %8.3f ms  tables %8.3f ms\n", "EUC-JP first call", firstSystem * 1e3, firstTables * 1e3);
    std::printf("tables/system time: writing %.2f, reading %.2f, EUC-JP %.2f (no target: the Windows build's "
                "converters against Linux's)\n",
                median(writeTables.times) / median(writeSystem.times),
                median(readTables.times) / median(readSystem.times), median(eucTables.times) / median(eucSystem.times));
    return same ? 0 : 1;
}
