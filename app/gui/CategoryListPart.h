#pragma once
#include "pages/Category.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <set>
#include <vector>

class QLabel;
class QListWidget;
class QWidget;

namespace kestrel {

class GridPart;
class IDialogs;
struct WindowSession;

// The category list: its lines with their ticks, the selected line, and the
// stores each line holds, in bold after its name. The selected line's stores
// are shown in the grid.
class CategoryListPart : public QObject {
    Q_OBJECT
public:
    CategoryListPart(QListWidget &list, QLabel &storeCountLabel, const WindowSession &session,
                     GridPart &grid, IDialogs &dialogs, QWidget *window);

    // A line of the category list: "category - sub-category", a store list's file name once.
    static QString LineText(const Category &category);

    // Fills the list from the session's catalogue, no line ticked, the first selected.
    void Load();
    // The grid shows the selected line's stores, read again.
    void ShowSelectedStores();
    // The catalogue read again (a store list's or a list file's lines added), the ticks
    // kept and the line of selectedId selected.
    void ReloadKeepingTicks(std::int32_t selectedId);
    const std::vector<Category> &Categories() const { return m_categories; }

    bool HasSelection() const;
    std::int32_t SelectedSubCategoryId() const;
    std::vector<std::int32_t> CheckedSubCategoryIds() const;
    void SetAllTicks(bool ticked);
    // The list stays browsable during a run; only its ticks are locked.
    void LockTicks(bool locked);
    void Tick(const QStringList &subCategoryIds);
    // The ids in the list's order.
    std::vector<std::int32_t> InListOrder(const std::set<std::int32_t> &ids) const;

    // Selects the line of a run's sub-category, which shows its grid.
    void Follow(std::int32_t subCategoryId);
    // Selects the first line that holds stores.
    void SelectFirstWithData();
    // Lines whose old counts are not shown until Follow reaches them (a run's,
    // whose stores are replaced); none: every count shown.
    void HideCountsOf(std::set<std::int32_t> subCategoryIds);
    // Each line's stores and the total, read from the session; nothing when it cannot.
    void MarkStored();

private:
    QListWidget &m_list;
    QLabel &m_storeCountLabel;
    const WindowSession &m_session;
    GridPart &m_grid;
    std::vector<Category> m_categories;
    std::set<std::int32_t> m_hiddenCounts;
};

} // namespace kestrel
