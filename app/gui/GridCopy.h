#pragma once
#include <QModelIndexList>
#include <QString>

class QAbstractItemModel;

namespace kestrel {

// The selected cells as a spreadsheet pastes them: the column titles, then one
// line per row, cells separated by tabs; a cell holding a tab, a line break or
// '"' is enclosed in '"' with its '"' doubled. Rows and columns keep the view's order.
QString SelectionAsTsv(const QAbstractItemModel &model, const QModelIndexList &selected);

// True for an address that may be handed to the browser: http or https on the store host.
bool IsStorePageUrl(const QString &url, const QString &storeHost);

} // namespace kestrel
