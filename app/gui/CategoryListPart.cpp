/*
 * Keeps a list widget, the catalogue read from the database and the grid in step. Row i of the
 * widget stands for m_categories[i]; rows are turned into ids and back through that, so both have
 * to be refilled together, as Load does. A changed selection reaches the grid through the signal
 * connected in the constructor, so selecting another row is enough to show its stores. Load writes
 * plain lines, and MarkStored adds the counts afterwards. During a run, HideCountsOf names the
 * lines whose counts are withheld and Follow releases them one at a time.
 */
#include "app/gui/CategoryListPart.h"

#include "app/gui/GridPart.h"
#include "app/gui/WindowSession.h"
#include "app/seams/ErrorDisplay.h"
#include "app/seams/QtText.h"
#include "store/CategoryTable.h"
#include "store/Database.h"
#include "store/StoreCounts.h"
#include "store/StoreTable.h"

#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>

#include <map>
#include <optional>

namespace kestrel {
namespace {

// The stores per sub-category; none without a session or when it fails.
std::optional<std::vector<SubCategoryCount>> storeCounts(const WindowSession &session) {
    if (!session.Connected())
        return std::nullopt;
    try {
        return StoreTable(session.Db->Connection()).CountBySubCategory();
    } catch (const std::exception &) {
        return std::nullopt; // a guide only: what uses the session reports its failure
    }
}

} // namespace

CategoryListPart::CategoryListPart(QListWidget &list, QLabel &storeCountLabel,
                                   const WindowSession &session, GridPart &grid, IDialogs &dialogs,
                                   QWidget *window)
    : m_list(list), m_storeCountLabel(storeCountLabel), m_session(session), m_grid(grid) {
    // Goes through RunCommand since Qt does not support exceptions that leave a slot. dialogs is
    // captured by reference and must outlive this object.
    connect(&m_list, &QListWidget::itemSelectionChanged, this, [this, &dialogs, window] {
        RunCommand(dialogs, window, [this] { ShowSelectedStores(); });
    });
}

QString CategoryListPart::LineText(const Category &category) {
    const QString name = ToQString(category.SubCategoryName);
    // A store list's line carries the file's name as both names.
    if (category.CategoryName == category.SubCategoryName)
        return name;
    return QStringLiteral("%1 - %2").arg(ToQString(category.CategoryName), name);
}

void CategoryListPart::Load() {
    // Read into a local first: if the database throws, the old lines and m_categories stay as they
    // were and still match.
    std::vector<Category> categories;
    CategoryTable(m_session.Db->Connection()).Load(categories);
    m_categories = std::move(categories);
    {
        // Without the blocker, clearing and selecting could fire the selection signal and read the
        // grid amid the refill; ShowSelectedStores below does it once instead.
        const QSignalBlocker blocker(&m_list);
        m_list.setUpdatesEnabled(false);
        m_list.clear();
        for (const Category &category : m_categories) {
            const QString line = LineText(category);
            auto *item = new QListWidgetItem(line);
            // The list is narrow: the whole line when the pointer rests on it.
            item->setToolTip(line);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // A list item shows a tick box only once a check state has been set. New items are
            // unlocked, so LockTicks has to be called again if a reload happens while ticks are
            // locked.
            item->setCheckState(Qt::Unchecked);
            m_list.addItem(item);
        }
        if (m_list.count() > 0)
            m_list.setCurrentRow(0);
        m_list.setUpdatesEnabled(true);
    }
    ShowSelectedStores();
}

void CategoryListPart::ShowSelectedStores() {
    if (HasSelection())
        m_grid.ShowSubCategory(SelectedSubCategoryId());
}

void CategoryListPart::ReloadKeepingTicks(std::int32_t selectedId) {
    // Taken before Load, which unticks every line. The match is by id, not by row, as added lines
    // can shift the rows: an id ticked at row 2 may be ticked again at row 3.
    const std::vector<std::int32_t> ticked = CheckedSubCategoryIds();
    Load();
    const std::set<std::int32_t> tickedSet(ticked.begin(), ticked.end());
    for (std::size_t i = 0; i < m_categories.size(); ++i) {
        QListWidgetItem *item = m_list.item(static_cast<int>(i));
        if (tickedSet.count(m_categories[i].SubCategoryId) != 0)
            item->setCheckState(Qt::Checked);
        // An unknown selectedId leaves the first line selected, as Load set it. Signals are live
        // again here, so selecting another row shows its stores at once.
        if (m_categories[i].SubCategoryId == selectedId)
            m_list.setCurrentRow(static_cast<int>(i));
    }
}

bool CategoryListPart::HasSelection() const {
    // A store list's line has a negative id of its own: what counts is that a line is selected.
    return !m_list.selectedItems().isEmpty();
}

std::int32_t CategoryListPart::SelectedSubCategoryId() const {
    for (int i = 0; i < m_list.count() && i < static_cast<int>(m_categories.size()); ++i) {
        if (m_list.item(i)->isSelected())
            return m_categories[static_cast<std::size_t>(i)].SubCategoryId;
    }
    // Stands for no selection, but negative ids exist, so ask HasSelection first, as
    // ShowSelectedStores does.
    return -1;
}

std::vector<std::int32_t> CategoryListPart::CheckedSubCategoryIds() const {
    std::vector<std::int32_t> ids;
    for (int i = 0; i < m_list.count() && i < static_cast<int>(m_categories.size()); ++i) {
        if (m_list.item(i)->checkState() == Qt::Checked)
            ids.push_back(m_categories[static_cast<std::size_t>(i)].SubCategoryId);
    }
    return ids;
}

void CategoryListPart::SetAllTicks(bool ticked) {
    for (int i = 0; i < m_list.count(); ++i)
        m_list.item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

// Changing the flag leaves the check states alone. It stops only the user: SetAllTicks and Tick
// still work on locked lines.
void CategoryListPart::LockTicks(bool locked) {
    for (int i = 0; i < m_list.count(); ++i) {
        QListWidgetItem *item = m_list.item(i);
        item->setFlags(locked ? item->flags() & ~Qt::ItemIsUserCheckable
                              : item->flags() | Qt::ItemIsUserCheckable);
    }
}

void CategoryListPart::Tick(const QStringList &subCategoryIds) {
    for (int i = 0; i < m_list.count() && i < static_cast<int>(m_categories.size()); ++i) {
        const QString id = QString::number(m_categories[static_cast<std::size_t>(i)].SubCategoryId);
        // Ids are compared as decimal text: 12 matches "12" but not "012". Lines not named keep
        // their present tick.
        if (subCategoryIds.contains(id))
            m_list.item(i)->setCheckState(Qt::Checked);
    }
}

std::vector<std::int32_t> CategoryListPart::InListOrder(const std::set<std::int32_t> &ids) const {
    std::vector<std::int32_t> ordered;
    for (const Category &category : m_categories)
        if (ids.count(category.SubCategoryId) != 0)
            ordered.push_back(category.SubCategoryId);
    return ordered;
}

void CategoryListPart::Follow(std::int32_t subCategoryId) {
    // Erased before MarkStored runs, so this line's count appears again within the same call.
    m_hiddenCounts.erase(subCategoryId);
    for (int i = 0; i < m_list.count() && i < static_cast<int>(m_categories.size()); ++i) {
        if (m_categories[static_cast<std::size_t>(i)].SubCategoryId == subCategoryId) {
            // Selecting the line shows its grid, emptied as the run begins it.
            m_list.setCurrentRow(i);
            m_list.scrollToItem(m_list.item(i));
            break;
        }
    }
    MarkStored();
}

void CategoryListPart::SelectFirstWithData() {
    const std::optional<std::vector<SubCategoryCount>> counts = storeCounts(m_session);
    if (!counts)
        return;
    // Collected as a set so that the loop below can go in list order, whatever order the counts
    // come in.
    std::set<std::int32_t> withData;
    for (const SubCategoryCount &count : *counts)
        if (count.StoreCount > 0)
            withData.insert(count.SubCategoryId);
    for (std::size_t i = 0; i < m_categories.size(); ++i) {
        if (withData.count(m_categories[i].SubCategoryId) != 0) {
            m_list.setCurrentRow(static_cast<int>(i));
            return;
        }
    }
}

void CategoryListPart::HideCountsOf(std::set<std::int32_t> subCategoryIds) {
    m_hiddenCounts = std::move(subCategoryIds);
}

void CategoryListPart::MarkStored() {
    const std::optional<std::vector<SubCategoryCount>> counts = storeCounts(m_session);
    if (!counts)
        return;
    std::map<std::int32_t, std::int64_t> byId;
    std::int64_t total = 0;
    for (const SubCategoryCount &count : *counts) {
        byId[count.SubCategoryId] = count.StoreCount;
        total += count.StoreCount;
    }
    for (int i = 0; i < m_list.count() && i < static_cast<int>(m_categories.size()); ++i) {
        const Category &category = m_categories[static_cast<std::size_t>(i)];
        // A hidden line is treated as if it had no entry, so it gets neither count nor bold. The
        // total still includes it: with 12 and 30 stores and the second line hidden, the label
        // says 42.
        const auto found = m_hiddenCounts.count(category.SubCategoryId) != 0
                               ? byId.end()
                               : byId.find(category.SubCategoryId);
        // Built anew from the category each time, so an earlier count is replaced instead of a
        // second one being appended.
        QString line = LineText(category);
        // A line holding stores says how many, in bold.
        if (found != byId.end())
            line += QStringLiteral("（%1）").arg(found->second);
        QListWidgetItem *item = m_list.item(i);
        item->setText(line);
        item->setToolTip(line);
        QFont font = m_list.font();
        font.setBold(found != byId.end());
        item->setFont(font);
    }
    m_storeCountLabel.setText(QStringLiteral("店舗数：%1 件").arg(total));
}

} // namespace kestrel
