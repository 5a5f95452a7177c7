#pragma once
#include "store/UnitDM.h"

#include <QAbstractTableModel>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// The stores of the selected sub-category, read-only. The model owns its rows
// (copied from the session when the grid query is opened), so painting and
// scrolling never touch the database. The cells are kept back to back in one
// buffer: copying 100,000 rows costs one allocation, not 1.8 million.
class TStoreGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using Row = std::array<std::string, TStoreGridRows::ColumnCount>;

    static constexpr int ColumnCount = TStoreGridRows::ColumnCount;
    static constexpr int CheckListColumn = ColumnCount - 1;

    explicit TStoreGridModel(QObject *parent = nullptr);

    void SetRows(const std::vector<Row> &rows);
    void Clear();
    // The row whose indicator the row header shows, -1 for none.
    void SetIndicatorRow(int row);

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

    std::string m_text;                // every cell's UTF-8, row by row
    std::vector<std::size_t> m_starts; // where each cell starts, and the end
    int m_rowCount = 0;
    int m_indicatorRow = -1;
};

} // namespace kestrel
