#include "export/CsvExporter.h"

#include "export/CsvWriter.h"
#include "export/DuplicateMerge.h"
#include "export/ExportStatement.h"
#include "os/Paths.h"
#include "pages/StorePage.h"
#include "store/Catalogue.h"
#include "store/Query.h"
#include "store/StoreTables.h"

#include <string_view>

namespace kestrel {

const char* const CsvExportStatement =
    "select STORE_URL,COMPANY_NAME,STORE_NAME,STORE_NAME_KANA,STORE_INTRODUCTION,ZIP_CODE, "
    "ADDRESS,PHONE_NUMBER,FAX_NUMBER,SALE_PERSON,INQUIRY_WINDOW,INQUIRY_ZIP_CODE, "
    "INQUIRY_ADDRESS,INQUIRY_PHONE_NUMBER,INQUIRY_FAX_NUMBER,INQUIRY_EMAIL_ADDRESS, "
    "BUSINESS_DAY,   case when CHECKLISTS.URL is null then '' else '○' end as CHECKLIST "
    "from STORES left join CHECKLISTS using(URL) where SUB_CATEGORY_ID=:SUB_CATEGORY_ID "
    "order by STORES.STORE_ID ";

TCsvExporter::TCsvExporter()
{
    for (const TStoreField& field : StoreFields)
        FHeaderStrings.emplace_back(field.Title);
    FHeaderStrings.emplace_back(CategoryNameTitle);
    FHeaderStrings.emplace_back(CheckListTitle);
}

TCsvExporter::~TCsvExporter() = default;

void TCsvExporter::Save(const std::string& fileName, const TIntegerDynArray& categoryIds, TQuery& query)
{
    TCsvWriter writer(os::PathFromUtf8(fileName));
    save(writer, categoryIds, query);
}

TCsvExportResult TCsvExporter::SaveReplacing(const std::string& fileName, const TIntegerDynArray& categoryIds,
                                             TQuery& query)
{
    TCsvWriter writer(os::PathFromUtf8(fileName), TOutputMode::ReplaceWhenComplete);
    save(writer, categoryIds, query);
    return {writer.LinesWritten() - 1, writer.ReplacedCharacters()};
}

void TCsvExporter::save(TCsvWriter& writer, const TIntegerDynArray& categoryIds, TQuery& query)
{
    m_formulaLikeCells = 0;
    writer.WriteLine(FHeaderStrings);
    writer.SetFormulaGuard(m_formulaGuard);
    ForEachExportRow(query, categoryIds, m_mergeDuplicates,
                     [&](const std::vector<std::string>& fields) { writer.WriteLine(fields); });
    m_formulaLikeCells = writer.FormulaLikeFields();
    writer.Close();
}

namespace {

// The export's statement with the store's id before its columns, the key of a merge.
const std::string KeyedExportStatement =
    std::string("select STORES.URL as STORE_ID_KEY,") + (CsvExportStatement + std::string_view("select").size());

void forEachRow(TQuery& query, std::int32_t subCategoryId, bool keyed,
                const std::function<void(const std::string&, const std::vector<std::string>&)>& row)
{
    const TQueryCloser closer(query);

    TCategory category;
    FindCategory(query, subCategoryId, category);
    const std::string subCategoryName = category.SubCategoryName;

    if (keyed)
        query.SetSQL(KeyedExportStatement);
    else
        query.SetSQL(CsvExportStatement);
    query.BindInt("SUB_CATEGORY_ID", subCategoryId);
    query.Open();
    TStorePage page;
    const std::string noKey;
    while (!query.Eof()) {
        ReadStorePage(query, page);
        std::vector<std::string> fields = StorePageToStrings(page);
        fields.insert(fields.begin() + StoreFields.size(), subCategoryName);
        row(keyed ? query.FieldText("STORE_ID_KEY") : noKey, fields);
        query.Next();
    }
}

} // namespace

void ForEachExportRow(TQuery& query, std::int32_t subCategoryId,
                      const std::function<void(const std::vector<std::string>&)>& row)
{
    forEachRow(query, subCategoryId, false,
               [&](const std::string&, const std::vector<std::string>& fields) { row(fields); });
}

void ForEachKeyedExportRow(TQuery& query, std::int32_t subCategoryId,
                           const std::function<void(const std::string&, const std::vector<std::string>&)>& row)
{
    forEachRow(query, subCategoryId, true, row);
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
