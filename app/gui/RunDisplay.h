#pragma once
#include "run/RunEvents.h"

#include <QString>

namespace kestrel {

struct MainWindowUi;

inline constexpr int StoreProgressMaximum = 1000;

// Appended to the "[Error]" line of a connection or time-out failure, whose
// message comes in English from the network library.
QString FailureReasonInJapanese(const RunFailure &failure);
// Appended to the "[Error]" line of an HTTP status: what the status means; empty for 0.
QString HttpStatusReasonInJapanese(int status);
// Kestrel's own failure messages in Japanese; empty for one that comes from the
// server or a library (it is shown as it came).
QString FailureMessageInJapanese(const RunFailure &failure);
// The log line of a failure in the window: the "[Error]" line with Kestrel's own
// message in Japanese, then the reason of a connection or time-out failure.
QString WindowErrorLogLine(const RunFailure &failure);
// A warning's log line in the window: "[Warning]" + its message in Japanese + "(URL)".
QString WindowWarningLogLine(const RunWarning &warning);
// A count or a price with digit grouping: "1,980".
QString GroupedNumber(long long value);
// The window's line for a long wait before a retry; empty when the command line
// would not tell of it either.
QString WindowWaitLogLine(const RetryScheduled &retry);

// The store bar holds 0..1000; a step past the maximum starts it again from 0.
constexpr int NextStoreBarPosition(int position) {
    return position >= StoreProgressMaximum ? 0 : position + 1;
}

// Shows a run's events in the main window: the two bars, the four status
// panels and the log, on the UI thread.
class RunDisplay {
public:
    explicit RunDisplay(const MainWindowUi &ui) : m_ui(ui) {}

    void Show(const RunEvent &event);

private:
    void showPace();

    const MainWindowUi &m_ui;
    QString m_pace; // while the mall has slowed the run
    QString m_wait; // until the retry's request goes out
};

} // namespace kestrel
