#pragma once
#include "run/RunEvents.h"

#include <QSortFilterProxyModel>

#include <optional>

class QComboBox;

namespace kestrel {

// Between the stores and the grid: sorting by a column title, the search box's
// text, and the state a list's history gives each store (StoreGridModel::StateRole).
class StoreStateFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit StoreStateFilter(QObject *parent = nullptr);

    // None: every row, whatever its state.
    void SetState(std::optional<StoreState> state);
    std::optional<StoreState> State() const { return m_state; }

    // Fills the box with すべて and the states, and filters by the one chosen.
    void Attach(QComboBox *box);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    std::optional<StoreState> m_state;
};

} // namespace kestrel
