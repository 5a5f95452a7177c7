#pragma once
#include "run/RunEvents.h"

#include <QString>

#include <map>

namespace kestrel {

// The warnings of one run told apart by kind: pages that stopped matching the
// rules send the user to the rules; removed stores, the item search's cap and a
// slower pace only say what happened.
class WarningSummary {
public:
    void Add(const RunWarning &warning);

    int PagesChanged() const { return m_pagesChanged; }
    int StoresGone() const { return m_storesGone; }
    long UnreadHits() const { return m_unread; }
    // The slowest pace the mall asked for; 0 when it asked for none.
    double Pace() const { return m_pace; }

    // What the end line adds: "、削除 3 件、未読 501 件、間隔 2 秒"; empty when nothing happened.
    QString EndLineTail() const;
    // The text of the one dialog at the run's end; empty when nothing needs one.
    QString DialogText() const;

private:
    int m_pagesChanged = 0;
    int m_storesGone = 0;
    long m_unread = 0;
    std::map<long, long> m_unreadByPrice; // price -> hits not read
    double m_pace = 0;
    int m_paceStatus = 0;
    int m_other = 0;
};

// "2" for 2.0 seconds, "2.5" for 2.5.
QString SecondsText(double seconds);

} // namespace kestrel
