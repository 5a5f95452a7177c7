/*
 * Goes through the databases left in a folder and asks about each whether to open it, delete it or
 * leave it for later. Opening one makes it the session's database and ends the search, so at most
 * one is taken over per call. Deleting, or failing to open, moves on to the next.
 */
#include "app/gui/LeftoverOffer.h"

#include "app/seams/Dialogs.h"
#include "app/seams/ErrorDisplay.h"
#include "app/seams/QtText.h"
#include "os/Paths.h"
#include "store/Database.h"
#include "store/Leftovers.h"
#include "store/StoreCounts.h"

#include <QDateTime>

namespace kestrel {

LeftoverOffer::LeftoverOffer(IDialogs &dialogs, QWidget *window)
    : m_dialogs(dialogs), m_window(window), m_folder(TemporaryDatabaseFolder()) {}

QString LeftoverOffer::Question(const LeftoverContents &contents, std::int64_t storeCount) {
    QString text = QStringLiteral("前回終了時に残された収集データがあります。\n\n");
    text += QStringLiteral("日時：%1\n")
                .arg(QDateTime::fromSecsSinceEpoch(contents.LastWritten)
                         .toString(QStringLiteral("yyyy/MM/dd HH:mm")));
    text += QStringLiteral("店舗数：%1 件\n").arg(storeCount);
    text += QStringLiteral("サブカテゴリー：%1 件\n").arg(contents.SubCategories.size());
    // Keeps the dialog short: with 11 sub-categories, 8 are listed and the last line says ほか 3 件.
    constexpr std::size_t Shown = 8;
    for (std::size_t i = 0; i < contents.SubCategories.size() && i < Shown; ++i) {
        const SubCategoryCount &line = contents.SubCategories[i];
        text += QStringLiteral("　%1 - %2（%3）\n")
                    .arg(ToQString(line.CategoryName), ToQString(line.SubCategoryName))
                    .arg(line.StoreCount);
    }
    if (contents.SubCategories.size() > Shown)
        text += QStringLiteral("　ほか %1 件\n").arg(contents.SubCategories.size() - Shown);
    text += QStringLiteral("\n開く：このデータを開きます（保存や収集の続きができます）。\n"
                           "削除：このデータを削除します。元に戻せません。\n"
                           "後で：今回は開かず、次回の起動時にもう一度お知らせします。");
    return text;
}

bool LeftoverOffer::Offer(Database &database, std::set<std::int32_t> &unexported) {
    if (m_folder.empty())
        return false;
    for (const Leftover &leftover : FindLeftovers(m_folder)) {
        LeftoverContents contents;
        try {
            contents = ReadLeftoverContents(leftover.Path);
        } catch (const std::exception &) {
            continue; // gone or taken up meanwhile: nothing to offer
        }
        const int answer = m_dialogs.Choose(
            m_window, IDialogs::Icon::Question, Question(contents, leftover.StoreCount),
            {QStringLiteral("開く"), QStringLiteral("削除"), QStringLiteral("後で")}, 2);
        switch (answer) {
        case 0:
            try {
                // Adopting comes before the inserts, so if it throws, unexported is unchanged, the
                // user is warned and the loop goes on.
                database.AdoptFile(leftover.Path);
                // Nothing says they were exported: closing asks first.
                for (const SubCategoryCount &line : contents.SubCategories)
                    unexported.insert(line.SubCategoryId);
                return true;
            } catch (const std::exception &) {
                m_dialogs.Warning(m_window,
                                  QStringLiteral("残された収集データを開けませんでした。\n\n%1")
                                      .arg(CurrentExceptionMessage()));
            }
            break;
        case 1:
            // A failed deletion is only reported; the remaining leftovers are still offered.
            if (!DeleteLeftover(leftover.Path))
                m_dialogs.Warning(m_window,
                                  QStringLiteral("残された収集データを削除できませんでした。\n%1")
                                      .arg(ToQString(os::Utf8FromPath(leftover.Path))));
            break;
        // 後で, or any other answer, ends the whole round: the files not reached yet are neither
        // asked about nor touched.
        default:
            return false;
        }
    }
    return false;
}

} // namespace kestrel
