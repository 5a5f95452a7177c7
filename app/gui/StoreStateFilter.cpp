#include "app/gui/StoreStateFilter.h"

#include "app/gui/StoreGridModel.h"
#include "store/StoreHistory.h"

#include <QComboBox>

namespace kestrel {

TStoreStateFilter::TStoreStateFilter(QObject *parent) : QSortFilterProxyModel(parent) {}

void TStoreStateFilter::SetState(std::optional<TStoreState> state) {
    if (state == m_state)
        return;
    m_state = state;
    invalidateRowsFilter();
}

void TStoreStateFilter::Attach(QComboBox *box) {
    box->clear();
    box->addItem(QStringLiteral("すべて"), -1);
    for (const TStoreState state : {TStoreState::New, TStoreState::Unchanged, TStoreState::Changed,
                                    TStoreState::Gone, TStoreState::Delisted})
        box->addItem(QString::fromUtf8(StoreStateTitle(state)), static_cast<int>(state));
    connect(box, &QComboBox::currentIndexChanged, this, [this, box](int index) {
        const int value = box->itemData(index).toInt();
        SetState(value < 0 ? std::nullopt : std::optional(static_cast<TStoreState>(value)));
    });
}

bool TStoreStateFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const {
    if (m_state) {
        const QVariant state =
            sourceModel()->index(sourceRow, 0, sourceParent).data(TStoreGridModel::StateRole);
        if (!state.isValid() || state.toInt() != static_cast<int>(*m_state))
            return false;
    }
    return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}

} // namespace kestrel
