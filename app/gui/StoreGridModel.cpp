/*
 * Serves a read-only table of stores to a Qt view out of rows held in memory, with an optional
 * state column at the end and a row indicator in the vertical header. SetRows replaces everything
 * in one model reset; after that data() answers from the held rows through cell() and state().
 * Showing the state column or moving the indicator leaves the rows alone and announces just the
 * column or header sections concerned.
 */
#include "app/gui/StoreGridModel.h"

#include "export/ChangeColumns.h"
#include "pages/StorePage.h"
#include "store/StoreHistory.h"

namespace kestrel {

StoreGridModel::StoreGridModel(QObject *parent) : QAbstractTableModel(parent) {}

void StoreGridModel::SetRows(StoreGridRows rows) {
    beginResetModel();
    m_rows = std::move(rows);
    m_rowCount = static_cast<int>(m_rows.RowCount());
    // An old row number means nothing among the new rows. The reset makes views read the headers
    // again, so no headerDataChanged is needed here.
    m_indicatorRow = -1;
    endResetModel();
}

std::string_view StoreGridModel::cell(int row, int column) const {
    return m_rows.Cell(static_cast<std::size_t>(row), column);
}

std::optional<StoreState> StoreGridModel::state(int row) const {
    // States may hold fewer entries than there are rows; a row past its end has no state. A
    // negative row turns into a huge unsigned index and ends the same way.
    const auto index = static_cast<std::size_t>(row);
    return index < m_rows.States.size() ? m_rows.States[index] : std::nullopt;
}

void StoreGridModel::SetStatesShown(bool shown) {
    if (shown == m_statesShown)
        return;
    // The flag decides columnCount(), so it has to change between the begin and end calls, which
    // tell views and proxies what to expect.
    if (shown) {
        beginInsertColumns({}, StateColumn, StateColumn);
        m_statesShown = true;
        endInsertColumns();
    } else {
        beginRemoveColumns({}, StateColumn, StateColumn);
        m_statesShown = false;
        endRemoveColumns();
    }
}

void StoreGridModel::Clear() {
    SetRows({});
}

void StoreGridModel::SetIndicatorRow(int row) {
    if (row == m_indicatorRow)
        return;
    const int previous = m_indicatorRow;
    // A row past the end becomes -1: with 10 rows, 10 gives -1 and 9 stays. The old and the new
    // section are both announced, or the old mark would stay painted.
    m_indicatorRow = row < rowCount() ? row : -1;
    if (previous >= 0)
        emit headerDataChanged(Qt::Vertical, previous, previous);
    if (m_indicatorRow >= 0)
        emit headerDataChanged(Qt::Vertical, m_indicatorRow, m_indicatorRow);
}

QString StoreGridModel::ColumnTitle(int column) {
    if (column == StateColumn)
        return QString::fromUtf8(ChangeColumnTitles[0]);
    if (column < 0 || column >= ColumnCount)
        return {};
    if (column == CheckListColumn)
        return QString::fromUtf8(CheckListTitle);
    return QString::fromUtf8(StoreFields[static_cast<std::size_t>(column)].Title);
}

int StoreGridModel::ColumnWidth(int column) {
    return column == CheckListColumn ? 62 : 96;
}

int StoreGridModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_rowCount;
}

int StoreGridModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount + (m_statesShown ? 1 : 0);
}

QVariant StoreGridModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == StateRole) {
        const std::optional<StoreState> found = state(index.row());
        return found ? QVariant(static_cast<int>(*found)) : QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        // The state column is not among the cells of a row, so it has to be answered before cell()
        // is asked.
        if (index.column() == StateColumn) {
            const std::optional<StoreState> found = state(index.row());
            return found ? QString::fromUtf8(StoreStateTitle(*found)) : QString();
        }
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

QVariant StoreGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
        return ColumnTitle(section);
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The row indicator: a mark at the current row, nothing elsewhere.
    return section == m_indicatorRow ? QStringLiteral("▶") : QString();
}

Qt::ItemFlags StoreGridModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace kestrel
