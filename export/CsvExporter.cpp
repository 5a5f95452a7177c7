#include "export/CsvExporter.h"

#include "export/ChangeColumns.h"
#include "export/CsvWriter.h"
#include "export/DuplicateMerge.h"
#include "os/Paths.h"
#include "pages/StorePage.h"
#include "store/UnitDM.h"

namespace kestrel {

TCsvExporter::TCsvExporter()
{
    for (const TStoreField& field : StoreFields)
        FHeaderStrings.emplace_back(field.Title);
    FHeaderStrings.emplace_back(CategoryNameTitle);
    FHeaderStrings.emplace_back(CheckListTitle);
}

TCsvExporter::~TCsvExporter() = default;

void TCsvExporter::SetChanges(const TExportChanges& changes)
{
    if (changes.Columns && !m_changes.Columns)
        FHeaderStrings.insert(FHeaderStrings.end(), ChangeColumnTitles.begin(), ChangeColumnTitles.end());
    else if (!changes.Columns && m_changes.Columns)
        FHeaderStrings.resize(FHeaderStrings.size() - ChangeColumnTitles.size());
    m_changes = changes;
}

void TCsvExporter::Save(const std::string& fileName, const TIntegerDynArray& categoryIds, TDM& dm)
{
    TCsvWriter writer(os::PathFromUtf8(fileName));
    save(writer, categoryIds, dm);
}

TCsvExportResult TCsvExporter::SaveReplacing(const std::string& fileName, const TIntegerDynArray& categoryIds, TDM& dm)
{
    TCsvWriter writer(os::PathFromUtf8(fileName), TOutputMode::ReplaceWhenComplete);
    save(writer, categoryIds, dm);
    return {writer.LinesWritten() - 1, writer.ReplacedCharacters()};
}

void TCsvExporter::save(TCsvWriter& writer, const TIntegerDynArray& categoryIds, TDM& dm)
{
    m_formulaLikeCells = 0;
    writer.WriteLine(FHeaderStrings);
    writer.SetFormulaGuard(m_formulaGuard);
    ForEachExportRow(dm, categoryIds, m_mergeDuplicates, m_changes,
                     [&](const std::vector<std::string>& fields) { writer.WriteLine(fields); });
    m_formulaLikeCells = writer.FormulaLikeFields();
    writer.Close();
}

std::vector<std::string> StorePageToStrings(const TStorePage& page)
{
    std::vector<std::string> strings;
    strings.reserve(StoreFields.size() + 1);
    for (const TStoreField& field : StoreFields)
        strings.push_back(page.*field.Member);
    strings.push_back(CheckListMark(page));
    return strings;
}

std::string CheckListMark(const TStorePage& page)
{
    return page.CheckList ? "○" : "";
}

} // namespace kestrel
