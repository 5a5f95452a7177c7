// The grid and the category list following a run.
#include "app/gui/UnitFormMain.h"

#include "app/seams/QtText.h"
#include "store/StoreCounts.h"
#include "store/UnitDM.h"

#include <QListWidget>

namespace kestrel {

QString TFormMain::CategoryLineText(const TCategory &category) {
    const QString name = ToQString(category.SubCategoryName);
    // A store list's line carries the file's name as both names.
    if (category.CategoryName == category.SubCategoryName)
        return name;
    // "A" and "B" become "A - B", while "A" and "A" give just "A" through the return above.
    return QStringLiteral("%1 - %2").arg(ToQString(category.CategoryName), name);
}

void TFormMain::followSubCategory(std::int32_t subCategoryId) {
    m_runSubCategoryId = subCategoryId;
    // The sub-category now being run no longer counts as pending; erasing an id that is not in the
    // set is harmless.
    m_runPendingIds.erase(subCategoryId);
    QListWidget *list = m_ui.CheckListBoxCategory;
    // Row i of the list and entry i of FCategories are the same category. The loop stops at the
    // shorter of the two, so neither is read past its end.
    for (int i = 0; i < list->count() && i < static_cast<int>(FCategories.size()); ++i) {
        if (FCategories[static_cast<std::size_t>(i)].SubCategoryId == subCategoryId) {
            // Selecting the line shows its grid, emptied as the run begins it.
            list->setCurrentRow(i);
            list->scrollToItem(list->item(i));
            break;
        }
    }
    markStoredSubCategories();
}

void TFormMain::lockTicks(bool locked) {
    QListWidget *list = m_ui.CheckListBoxCategory;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        // Only the checkable flag is changed, so each line keeps its tick and its other flags.
        item->setFlags(locked ? item->flags() & ~Qt::ItemIsUserCheckable
                              : item->flags() | Qt::ItemIsUserCheckable);
    }
}

void TFormMain::showFirstLineWithData() {
    const std::optional<std::vector<TSubCategoryCount>> counts = storeCounts();
    if (!counts)
        return;
    // The ids are gathered first so that the list's order decides, not the order of the counts. If
    // no category has stores, the current row stays as it was.
    std::set<std::int32_t> withData;
    for (const TSubCategoryCount &count : *counts)
        if (count.StoreCount > 0)
            withData.insert(count.SubCategoryId);
    for (std::size_t i = 0; i < FCategories.size(); ++i) {
        if (withData.count(FCategories[i].SubCategoryId) != 0) {
            m_ui.CheckListBoxCategory->setCurrentRow(static_cast<int>(i));
            return;
        }
    }
}

} // namespace kestrel
