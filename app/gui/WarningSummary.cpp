/*
 * Tallies the warnings of one run and turns the tallies into Japanese text. Add sorts each warning
 * by its reason into counters, a map of unread hits per price, and the slowest pace. EndLineTail
 * and DialogText read those without changing them, so both describe whatever has been added so
 * far.
 */
#include "app/gui/WarningSummary.h"

#include "app/gui/RunDisplay.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace kestrel {

// Rounds to one decimal, then drops a trailing ".0": 2.04 gives "2", 2.5 stays "2.5".
QString SecondsText(double seconds) {
    return QString::number(seconds, 'f', 1).remove(QRegularExpression(QStringLiteral("\\.0$")));
}

void WarningSummary::Add(const RunWarning &warning) {
    switch (warning.Reason) {
    case RunWarning::Kind::PagesChanged:
        ++m_pagesChanged;
        break;
    case RunWarning::Kind::StoreGone:
        ++m_storesGone;
        break;
    case RunWarning::Kind::SearchCap:
        // A notice that could not count the hits beyond the cap still names the price.
        m_unread += warning.Unread;
        // Indexing creates the entry even when Unread is 0, so a non-empty map, not m_unread,
        // tells that the cap was hit.
        m_unreadByPrice[warning.Price] += warning.Unread;
        break;
    case RunWarning::Kind::PaceChanged:
        // An equal pace also replaces the status, so the status shown belongs to the latest
        // warning at the slowest pace.
        if (warning.PaceSeconds >= m_pace) {
            m_pace = warning.PaceSeconds;
            m_paceStatus = warning.Status;
        }
        break;
    case RunWarning::Kind::Other:
        ++m_other;
        break;
    }
}

QString WarningSummary::EndLineTail() const {
    QString tail;
    if (m_storesGone > 0)
        tail += QStringLiteral("、削除 %1 件").arg(m_storesGone);
    // With prices at 0 and 501 unread, the total 501 is shown; the wording without a number
    // appears when no price has a count.
    if (!m_unreadByPrice.empty())
        tail += m_unread > 0 ? QStringLiteral("、未読 %1 件").arg(GroupedNumber(m_unread))
                             : QStringLiteral("、未読あり");
    if (m_pace > 0)
        tail += QStringLiteral("、間隔 %1 秒").arg(SecondsText(m_pace));
    if (m_pagesChanged > 0)
        tail += QStringLiteral("、警告 %1 件").arg(m_pagesChanged);
    return tail;
}

QString WarningSummary::DialogText() const {
    QStringList parts;
    if (m_pagesChanged > 0)
        parts << QStringLiteral(
            "ページの構成が変わった可能性があります。取得した項目が空になっていないか"
            "確認してください。\n\n「取得処理ログ」の [Warning] の行に該当するページが"
            "あります。読み取りルールの直し方はヘルプにあります。");
    // Removed stores alone are no reason for a dialog: nothing was lost.
    if (m_unreadByPrice.empty() && m_pace <= 0 && parts.isEmpty())
        return {};
    QStringList happened;
    // Reached only when something else calls for the dialog; removed stores are then listed along
    // with it.
    if (m_storesGone > 0)
        happened
            << QStringLiteral("・削除されたストア %1 件（保存されていません）").arg(m_storesGone);
    // The map iterates by ascending price, giving one line per price.
    for (const auto &[price, unread] : m_unreadByPrice)
        happened << (unread > 0
                         ? QStringLiteral("・価格 %1 円の商品が多すぎて %2 件を読めませんでした")
                               .arg(GroupedNumber(price), GroupedNumber(unread))
                         : QStringLiteral("・価格 %1 円の商品が多すぎて一部を読めませんでした")
                               .arg(GroupedNumber(price)));
    if (m_pace > 0)
        happened << QStringLiteral("・モールの要請（HTTP %1）で間隔を %2 秒に広げました")
                        .arg(m_paceStatus)
                        .arg(SecondsText(m_pace));
    if (!happened.isEmpty())
        parts << QStringLiteral("今回の収集で次のことがありました。\n") +
                     happened.join(QLatin1Char('\n')) +
                     QStringLiteral("\n\n詳しくは「取得処理ログ」の [Warning] の行にあります。");
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace kestrel
