/*
 * Gives the hosts whose addresses a check list accepts and words the notice about refused lines,
 * quoting at most ten of them and counting the rest.
 */
#include "app/gui/CheckListUrls.h"

#include "app/seams/QtText.h"
#include "http/Hosts.h"
#include "pages/CompiledRules.h"

namespace kestrel {

std::vector<std::string> CheckListStoreHosts(const CompiledRules &rules) {
    return {StoreHost(), rules.Rules().StoreHost, rules.NamedStoreHost()};
}

QString RefusedCheckListLinesMessage(const std::vector<RefusedCheckListLine> &refused) {
    constexpr std::size_t Shown = 10;
    QString text =
        QStringLiteral("次の行はストアのURLではないため、チェックリストに入れませんでした。\n"
                       "ストアのURLは http(s)://%1/ストアID/ の形です。\n")
            .arg(ToQString(StoreHost()));
    for (std::size_t i = 0; i < refused.size() && i < Shown; ++i)
        text +=
            QStringLiteral("\n%1 行目：%2").arg(refused[i].Number).arg(ToQString(refused[i].Text));
    // With 13 refused lines the loop quotes ten and this adds a count of 3.
    if (refused.size() > Shown)
        text += QStringLiteral("\nほか %1 行").arg(refused.size() - Shown);
    return text;
}

} // namespace kestrel
