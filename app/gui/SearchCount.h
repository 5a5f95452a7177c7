#pragma once

class QLabel;
class QLineEdit;
class QSortFilterProxyModel;

namespace kestrel {

// Keeps the label beside the grid's search box on how many rows match
// ("該当 2 件 / 全 5 件") while a search is typed; empty without one. The label
// follows the rows as they arrive during a run and as the shown line changes.
void FollowSearchCount(QLineEdit &search, QSortFilterProxyModel &proxy, QLabel &label);

} // namespace kestrel
