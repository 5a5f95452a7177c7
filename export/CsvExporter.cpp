/*
 * Both public saves open a CsvWriter in their own output mode and share one routine, which writes
 * the header, passes on each row from ForEachExportRow and closes the file. Titles and cells are
 * built in separate places. A column added or moved in one must therefore change in the other.
 */
#include "export/CsvExporter.h"

#include "export/ChangeColumns.h"
#include "export/CsvWriter.h"
#include "export/DuplicateMerge.h"
#include "os/Paths.h"
#include "pages/StorePage.h"
#include "store/Database.h"

namespace kestrel {

CsvExporter::CsvExporter()
{
    for (const StoreField& field : StoreFields)
        m_headerStrings.emplace_back(field.Title);
    m_headerStrings.emplace_back(CategoryNameTitle);
    m_headerStrings.emplace_back(CheckListTitle);
}

CsvExporter::~CsvExporter() = default;

void CsvExporter::SetChanges(const ExportChanges& changes)
{
    // Titles change only when Columns flips, so setting the same value twice adds nothing. The
    // change titles come last, so shrinking the list drops just them.
    if (changes.Columns && !m_changes.Columns)
        m_headerStrings.insert(m_headerStrings.end(), ChangeColumnTitles.begin(), ChangeColumnTitles.end());
    else if (!changes.Columns && m_changes.Columns)
        m_headerStrings.resize(m_headerStrings.size() - ChangeColumnTitles.size());
    m_changes = changes;
}

void CsvExporter::Save(const std::string& fileName, const std::vector<std::int32_t>& categoryIds, Database& database)
{
    CsvWriter writer(os::PathFromUtf8(fileName));
    save(writer, categoryIds, database);
}

CsvExportResult CsvExporter::SaveReplacing(const std::string& fileName, const std::vector<std::int32_t>& categoryIds,
                                           Database& database)
{
    CsvWriter writer(os::PathFromUtf8(fileName), OutputMode::ReplaceWhenComplete);
    save(writer, categoryIds, database);
    return {writer.LinesWritten() - 1, writer.ReplacedCharacters()};
}

void CsvExporter::save(CsvWriter& writer, const std::vector<std::int32_t>& categoryIds, Database& database)
{
    // Zeroed first, so a save that throws midway leaves no count from an earlier one.
    m_formulaLikeCells = 0;
    writer.WriteLine(m_headerStrings);
    writer.SetFormulaGuard(m_formulaGuard);
    ForEachExportRow(database, categoryIds, m_mergeDuplicates, m_changes,
                     [&](const std::vector<std::string>& fields) { writer.WriteLine(fields); });
    m_formulaLikeCells = writer.FormulaLikeFields();
    // In replacing mode the target takes the new content only here; a writer destroyed earlier
    // removes its temporary file.
    writer.Close();
}

std::vector<std::string> StorePageToStrings(const StoreRecord& page)
{
    std::vector<std::string> strings;
    strings.reserve(StoreFields.size() + 1);
    for (const StoreField& field : StoreFields)
        strings.push_back(page.*field.Member);
    // The mark directly follows the profile fields here; ForEachExportRow later puts the category
    // name between them.
    strings.push_back(CheckListMark(page));
    return strings;
}

std::string CheckListMark(const StoreRecord& page)
{
    return page.CheckList ? "○" : "";
}

} // namespace kestrel
