// The grid and the category list following a run.
#include "app/gui/MainWindow.h"

#include "app/seams/QtText.h"
#include "store/Database.h"
#include "store/StoreCounts.h"

#include <QListWidget>

namespace kestrel {

// For example, "Food" and "Ramen" give "Food - Ramen", while "shops.txt" in both names gives just
// "shops.txt".
QString MainWindow::CategoryLineText(const Category &category) {
    const QString name = ToQString(category.SubCategoryName);
    // A store list's line carries the file's name as both names.
    if (category.CategoryName == category.SubCategoryName)
        return name;
    return QStringLiteral("%1 - %2").arg(ToQString(category.CategoryName), name);
}

void MainWindow::followSubCategory(std::int32_t subCategoryId) {
    m_runSubCategoryId = subCategoryId;
    // Has to come before the marking at the end, which shows no count for a line that is still
    // pending.
    m_runPendingIds.erase(subCategoryId);
    QListWidget *list = m_ui.CategoryList;
    // Row i of the widget stands for entry i of m_categories; the double bound keeps the index
    // valid if their lengths differ.
    for (int i = 0; i < list->count() && i < static_cast<int>(m_categories.size()); ++i) {
        if (m_categories[static_cast<std::size_t>(i)].SubCategoryId == subCategoryId) {
            // Selecting the line shows its grid, emptied as the run begins it.
            list->setCurrentRow(i);
            list->scrollToItem(list->item(i));
            break;
        }
    }
    markStoredSubCategories();
}

void MainWindow::lockTicks(bool locked) {
    QListWidget *list = m_ui.CategoryList;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        // Only the right to change the tick is taken away or given back; the check state itself
        // stays.
        item->setFlags(locked ? item->flags() & ~Qt::ItemIsUserCheckable
                              : item->flags() | Qt::ItemIsUserCheckable);
    }
}

// The first line is the first in list order, whatever order the counts come in. Without counts, or
// with no stores at all, the selection stays as it is.
void MainWindow::showFirstLineWithData() {
    const std::optional<std::vector<SubCategoryCount>> counts = storeCounts();
    if (!counts)
        return;
    std::set<std::int32_t> withData;
    for (const SubCategoryCount &count : *counts)
        if (count.StoreCount > 0)
            withData.insert(count.SubCategoryId);
    for (std::size_t i = 0; i < m_categories.size(); ++i) {
        if (withData.count(m_categories[i].SubCategoryId) != 0) {
            m_ui.CategoryList->setCurrentRow(static_cast<int>(i));
            return;
        }
    }
}

} // namespace kestrel
