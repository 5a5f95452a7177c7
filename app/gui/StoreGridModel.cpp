#include "app/gui/StoreGridModel.h"

#include "pages/StorePage.h"

namespace kestrel {

TStoreGridModel::TStoreGridModel(QObject *parent) : QAbstractTableModel(parent) {}

void TStoreGridModel::SetRows(TStoreGridRows rows) {
    beginResetModel();
    m_rows = std::move(rows);
    m_rowCount = static_cast<int>(m_rows.RowCount());
    m_indicatorRow = -1;
    endResetModel();
}

std::string_view TStoreGridModel::cell(int row, int column) const {
    return m_rows.Cell(static_cast<std::size_t>(row), column);
}

void TStoreGridModel::Clear() {
    SetRows({});
}

void TStoreGridModel::SetIndicatorRow(int row) {
    if (row == m_indicatorRow)
        return;
    const int previous = m_indicatorRow;
    m_indicatorRow = row < rowCount() ? row : -1;
    if (previous >= 0)
        emit headerDataChanged(Qt::Vertical, previous, previous);
    if (m_indicatorRow >= 0)
        emit headerDataChanged(Qt::Vertical, m_indicatorRow, m_indicatorRow);
}

QString TStoreGridModel::ColumnTitle(int column) {
    if (column < 0 || column >= ColumnCount)
        return {};
    if (column == CheckListColumn)
        return QString::fromUtf8(CheckListTitle);
    return QString::fromUtf8(StoreFields[static_cast<std::size_t>(column)].Title);
}

int TStoreGridModel::ColumnWidth(int column) {
    return column == CheckListColumn ? 62 : 96;
}

int TStoreGridModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_rowCount;
}

int TStoreGridModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TStoreGridModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        const std::string_view text = cell(index.row(), index.column());
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    case Qt::TextAlignmentRole:
        if (index.column() == CheckListColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant TStoreGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
        return ColumnTitle(section);
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The row indicator: a mark at the current row, nothing elsewhere.
    return section == m_indicatorRow ? QStringLiteral("▶") : QString();
}

Qt::ItemFlags TStoreGridModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace kestrel
