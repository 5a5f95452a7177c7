#pragma once
#include "pages/Category.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

class Database;

// The check-list text file: read by byte-order mark (UTF-8, UTF-16 LE/BE, else
// code page 932, or UTF-16 when its bytes are that without a mark), CR LF / LF / CR
// each ending a line. Only a regular file is read. Throws Error naming the file
// when it cannot be read, and (Decoding) naming the line of a NUL character.
std::vector<std::string> LoadCheckListFile(const std::filesystem::path& path);
// The same file's whole text in UTF-8, decoded piece by piece so that reading it
// takes little more memory than the text itself.
std::string LoadCheckListText(const std::filesystem::path& path);
// The same text given piece by piece (each about a megabyte, ending after a line
// break but for the last), for a reader that keeps less than the whole text.
void ReadCheckListText(const std::filesystem::path& path, const std::function<void(std::string_view)>& piece);
// The file's size in bytes; throws as LoadCheckListText for a file it does not read.
std::uintmax_t CheckListFileSize(const std::filesystem::path& path);

// Writes the ids in code page 932, CR LF after every line; no ids give a
// zero-byte file. Throws Error naming the file when it cannot be written.
void SaveCheckListFile(const std::filesystem::path& path, const std::vector<std::string>& urls);

// The editor's entries of a text: one per line, a final line break starts no
// entry, empty lines are entries, and an entry equal to an earlier one once
// trailing U+0000..U+0020 are left aside is skipped.
std::vector<std::string> CheckListEntries(std::string_view text);

// The text with every line that is a store's address on the store host
// ("http(s)://HOST/ID/", with or without "info.html") turned into its ID, the
// form the check list holds; other lines stay as they are.
std::string StoreIdsOfUrls(std::string_view text, std::string_view storeHost);

// A check-list line that is a URL but no store's address on the hosts given.
struct RefusedCheckListLine {
    std::size_t Number = 0; // 1 for the first line
    std::string Text;

    bool operator==(const RefusedCheckListLine&) const = default;
};

// StoreIdsOfUrls over any of the hosts (the store host in effect and the one the
// rules name). A line that is a URL (a scheme and "://") but no store's address
// there, on another host or scheme or another page, would mark nothing as an id:
// it is left out with its line break and listed in `refused`.
std::string StoreIdsOfUrls(std::string_view text, const std::vector<std::string>& storeHosts,
                           std::vector<RefusedCheckListLine>& refused);

// ReplaceCheckListUrls with the CheckListEntries of the text, in one transaction and
// without a copy of the entries: a list of millions of lines takes seconds.
void ReplaceCheckListWithEntries(Database& database, std::string_view text);

} // namespace kestrel
