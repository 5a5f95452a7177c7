#include "export/CheckListFile.h"

#include "collect/TextCodec.h"
#include "export/OutputFile.h"
#include "store/FileIO.h"
#include "store/Sqlite.h"

#include <string>
#include <unordered_set>

namespace kestrel {

std::vector<std::string> LoadCheckListFile(const std::filesystem::path& path)
{
    return SplitLines(DecodeTextFile(ReadFileBytes(path)));
}

void SaveCheckListFile(const std::filesystem::path& path, const TStringDynArray& urls)
{
    // Converted whole before the file is touched, so a failure to create it leaves no
    // half-written list behind.
    std::string bytes;
    for (const std::string& url : urls) {
        bytes += Utf8ToCp932(url);
        bytes += "\r\n";
    }
    TOutputFile file(path);
    file.Write(bytes);
    file.Close();
}

std::vector<std::string> CheckListEntries(std::string_view text)
{
    std::vector<std::string> entries;
    // The values as the table will hold them: two lines that differ only in
    // trailing blanks would break its uniqueness.
    std::unordered_set<std::string> stored;
    for (std::string& line : SplitLines(text)) {
        if (stored.emplace(sqlite::TrimTrailingBlanks(line)).second)
            entries.push_back(std::move(line));
    }
    return entries;
}

} // namespace kestrel
