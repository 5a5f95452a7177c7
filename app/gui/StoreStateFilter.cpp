/*
 * Narrows the grid to the stores of one state picked in a combo box, on top of the base class's
 * own filter. Attach turns a choice in the box into SetState, which has the rows judged again by
 * filterAcceptsRow.
 */
#include "app/gui/StoreStateFilter.h"

#include "app/gui/StoreGridModel.h"
#include "store/StoreHistory.h"

#include <QComboBox>

namespace kestrel {

StoreStateFilter::StoreStateFilter(QObject *parent) : QSortFilterProxyModel(parent) {}

void StoreStateFilter::SetState(std::optional<StoreState> state) {
    if (state == m_state)
        return;
    m_state = state;
    invalidateRowsFilter();
}

void StoreStateFilter::Attach(QComboBox *box) {
    box->clear();
    // The item data -1 means no state filter. The items are added before the connection is made,
    // so filling the box does not set a state.
    box->addItem(QStringLiteral("すべて"), -1);
    for (const StoreState state : {StoreState::New, StoreState::Unchanged, StoreState::Changed,
                                   StoreState::Gone, StoreState::Delisted})
        box->addItem(QString::fromUtf8(StoreStateTitle(state)), static_cast<int>(state));
    connect(box, &QComboBox::currentIndexChanged, this, [this, box](int index) {
        const int value = box->itemData(index).toInt();
        SetState(value < 0 ? std::nullopt : std::optional(static_cast<StoreState>(value)));
    });
}

bool StoreStateFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const {
    if (m_state) {
        // The model answers StateRole on any column, so column 0 serves even while the state
        // column is hidden. A row without a state passes only when no state is chosen.
        const QVariant state =
            sourceModel()->index(sourceRow, 0, sourceParent).data(StoreGridModel::StateRole);
        if (!state.isValid() || state.toInt() != static_cast<int>(*m_state))
            return false;
    }
    return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}

} // namespace kestrel
