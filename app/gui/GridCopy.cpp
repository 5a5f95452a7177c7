/*
 * Turns the grid's selected cells into tab-separated text and decides whether a link counts as a
 * store page. The text is built line by line from the selection's rows and columns, with each cell
 * quoted where needed. The link check is separate and compares scheme, host and port.
 */
#include "app/gui/GridCopy.h"

#include <QAbstractItemModel>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace kestrel {
namespace {

QString cellText(QString text) {
    // Only cells that would break the layout are quoted: a"b becomes "a""b", while plain text
    // stays as it is.
    if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('"')))
        return text;
    text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString line(const QStringList &cells) {
    QStringList quoted;
    for (const QString &cell : cells)
        quoted << cellText(cell);
    return quoted.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

} // namespace

QString SelectionAsTsv(const QAbstractItemModel &model, const QModelIndexList &selected) {
    if (selected.isEmpty())
        return {};
    QList<int> rows, columns;
    QSet<QPair<int, int>> chosen;
    for (const QModelIndex &index : selected) {
        rows << index.row();
        columns << index.column();
        chosen.insert({index.row(), index.column()});
    }
    // Sorted and without duplicates, the lists span a grid: selecting (0,2) and (3,1) gives rows
    // 0, 3 and columns 1, 2, with the two unselected cells left empty.
    for (QList<int> *list : {&rows, &columns}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    QStringList titles;
    for (const int column : columns)
        titles << model.headerData(column, Qt::Horizontal).toString();
    QString text = line(titles);
    for (const int row : rows) {
        QStringList cells;
        for (const int column : columns)
            cells << (chosen.contains({row, column}) ? model.index(row, column).data().toString()
                                                     : QString());
        text += line(cells);
    }
    return text;
}

bool IsStorePageUrl(const QString &url, const QString &storeHost) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || (parsed.scheme() != u"http" && parsed.scheme() != u"https"))
        return false;
    QString authority = parsed.host();
    // An explicit port becomes part of the comparison, so storeHost must then read "host:8080".
    if (parsed.port() != -1)
        authority += QLatin1Char(':') + QString::number(parsed.port());
    // A link carrying a user name or password is refused even when its host matches.
    return !parsed.host().isEmpty() && parsed.userInfo().isEmpty() &&
           authority.compare(storeHost, Qt::CaseInsensitive) == 0;
}

} // namespace kestrel
