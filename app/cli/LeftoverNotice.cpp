/*
 * Prints, for each leftover database, what it is and two commands to paste into a shell, one to
 * export it and one to delete it. The sentence shows the path as it is; the commands use the
 * quoted form.
 */
#include "app/cli/LeftoverNotice.h"

#include "os/Paths.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace kestrel::cli {
namespace {

// The path as a shell reads it back: quoted when it holds more than plain characters.
std::string shellWord(const std::string &text)
{
    // Empty text needs quotes, or the argument would vanish. The cast matters because isalnum is
    // undefined for the negative values a UTF-8 byte can have as a char.
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("/._-+,:@%").find(c) != std::string_view::npos;
    });
    if (plain)
        return text;
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and reopens: it's becomes 'it'\''s'.
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

void ReportLeftovers(std::ostream &out, const std::vector<Leftover> &leftovers)
{
    for (const Leftover &leftover : leftovers) {
        const std::string path = shellWord(os::Utf8FromPath(leftover.Path));
        out << "A Kestrel that ended without closing left its database " << os::Utf8FromPath(leftover.Path) << " ("
            << leftover.StoreCount << (leftover.StoreCount == 1 ? " store, " : " stores, ") << DescribeAge(leftover.Age)
            << " old).\n"
            << "  Export it: kestrel-cli export --db " << path << " --csv OUT";
        // With no known ids a placeholder shows where the user has to fill them in.
        if (leftover.SubCategoryIds.empty())
            out << " SUB_CATEGORY_ID...";
        for (const std::int32_t id : leftover.SubCategoryIds)
            out << ' ' << id;
        out << "\n  Delete it: rm " << path << "\n";
    }
}

} // namespace kestrel::cli
