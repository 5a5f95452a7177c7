/*
 * Counts the stores of the sub-categories that hold any with one grouped query, which is lent out
 * as text for an open connection and also run here on a database file opened read-only.
 */
#include "store/StoreCounts.h"

#include "os/Fs.h"
#include "os/Paths.h"
#include "store/Sqlite.h"

namespace kestrel {
namespace {

// A sub-category missing from the catalogue still gets its row, with empty names; its rowid
// becomes the largest 64-bit integer, so it sorts behind the catalogued ones, and among such rows
// the id decides.
const char* const CountStatement =
    "select STORES.SUB_CATEGORY_ID as SUB_CATEGORY_ID, coalesce(CATEGORIES.CATEGORY_NAME,'') as CATEGORY_NAME, "
    "coalesce(CATEGORIES.SUB_CATEGORY_NAME,'') as SUB_CATEGORY_NAME, count(*) as STORE_COUNT "
    "from STORES left join CATEGORIES on CATEGORIES.SUB_CATEGORY_ID=STORES.SUB_CATEGORY_ID "
    "group by STORES.SUB_CATEGORY_ID order by min(coalesce(CATEGORIES.rowid, 9223372036854775807)), "
    "STORES.SUB_CATEGORY_ID";

} // namespace

const char* SubCategoryCountStatement()
{
    return CountStatement;
}

LeftoverContents ReadLeftoverContents(const std::filesystem::path& file)
{
    LeftoverContents contents;
    // If the status cannot be had, LastWritten stays 0 and the reading goes on.
    if (os::FileStatus info; !os::Status(file, info))
        contents.LastWritten = info.Modified;
    sqlite::Connection db;
    db.OpenReadOnly(os::Utf8FromPath(file));
    sqlite::Statement rows(db, CountStatement);
    const int id = rows.ColumnIndex("SUB_CATEGORY_ID"), category = rows.ColumnIndex("CATEGORY_NAME"),
              name = rows.ColumnIndex("SUB_CATEGORY_NAME"), count = rows.ColumnIndex("STORE_COUNT");
    while (rows.Step())
        contents.SubCategories.push_back(
            {rows.ColumnInt(id), rows.ColumnText(category), rows.ColumnText(name), rows.ColumnInt(count)});
    return contents;
}

} // namespace kestrel
