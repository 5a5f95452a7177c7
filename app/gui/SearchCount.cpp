/*
 * Counts afresh from the proxy and its source model at each signal, so no count is kept that could
 * go out of date.
 */
#include "app/gui/SearchCount.h"

#include <QLabel>
#include <QLineEdit>
#include <QSortFilterProxyModel>

namespace kestrel {

void FollowSearchCount(QLineEdit &search, QSortFilterProxyModel &proxy, QLabel &label) {
    const auto update = [&search, &proxy, &label] {
        if (search.text().isEmpty()) {
            label.clear();
            return;
        }
        // A proxy without a source model counts as 0 rows.
        const int total = proxy.sourceModel() ? proxy.sourceModel()->rowCount() : 0;
        label.setText(QStringLiteral("該当 %L1 件 / 全 %L2 件").arg(proxy.rowCount()).arg(total));
    };
    // The label is the context: no update reaches it once it is gone.
    QObject::connect(&search, &QLineEdit::textChanged, &label, update);
    // The text signal may come before the proxy has filtered; its row signals then bring the count
    // up to date.
    QObject::connect(&proxy, &QAbstractItemModel::rowsInserted, &label, update);
    QObject::connect(&proxy, &QAbstractItemModel::rowsRemoved, &label, update);
    QObject::connect(&proxy, &QAbstractItemModel::modelReset, &label, update);
    QObject::connect(&proxy, &QAbstractItemModel::layoutChanged, &label, update);
}

} // namespace kestrel
