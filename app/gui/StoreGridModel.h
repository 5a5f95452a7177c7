#pragma once
#include "store/StoreTable.h"

#include <QAbstractTableModel>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// The stores of the selected sub-category, read-only. The model owns its rows
// (handed over by the session when the grid query is opened), so painting and
// scrolling never touch the database.
class StoreGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ColumnCount = StoreGridRows::ColumnCount;
    static constexpr int CheckListColumn = ColumnCount - 1;
    // The 状態 column, after the others, while a list's states are shown.
    static constexpr int StateColumn = ColumnCount;
    // Each row's state in the list's history (the StoreState as an int), on any
    // column; none when the file keeps no history of the store.
    static constexpr int StateRole = Qt::UserRole + 1;

    explicit StoreGridModel(QObject *parent = nullptr);

    void SetRows(StoreGridRows rows);
    void Clear();
    // The row whose indicator the row header shows, -1 for none.
    void SetIndicatorRow(int row);
    // Whether the 状態 column is shown (off by default: the columns of a collection).
    void SetStatesShown(bool shown);
    bool StatesShown() const { return m_statesShown; }

    static QString ColumnTitle(int column);
    static int ColumnWidth(int column);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    std::string_view cell(int row, int column) const;
    std::optional<StoreState> state(int row) const;

    StoreGridRows m_rows;
    int m_rowCount = 0;
    int m_indicatorRow = -1;
    bool m_statesShown = false;
};

} // namespace kestrel
