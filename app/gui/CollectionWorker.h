#pragma once
#include "pages/Category.h"
#include "run/RunOptions.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kestrel {

class TDM;
class THttpClient;
class TRunEventsAdapter;

// What the window's settings add to a run; the defaults change nothing.
struct TWorkerRunSettings {
    std::optional<double> Delay; // none: the rules' pace, if any
    int Retries = 0;
    // The item search service's application id: a secret that only the requests carry.
    std::string AppId;
    // The stores of a store list instead of the listings (one pseudo sub-category).
    std::optional<std::vector<std::string>> StoreIds;
};

// The background job: at most one collection run at a time on its own
// thread. The UI thread starts it, may ask it to stop, and hears of its end
// through finished(), emitted on the UI thread after the thread has been
// joined. Destroying the worker stops and joins a run still going.
class TCollectionWorker : public QObject {
    Q_OBJECT
public:
    explicit TCollectionWorker(QObject *parent = nullptr);
    ~TCollectionWorker() override;

    THttpClient &HttpClient() { return *m_http; }
    // The run's events; connect to its signal before the first start.
    TRunEventsAdapter &Events() { return *m_events; }

    // From start until finished() has been emitted.
    bool IsRunning() const { return m_running; }
    // Starts a run unless one is going (then nothing happens); returns whether it started.
    bool Start(TDM &dm, TIntegerDynArray subCategoryIds, TRunOptions options = {},
               TWorkerRunSettings settings = {});
    // Read by the run at its stop points; set straight from the UI thread.
    void RequestStop() { m_stop.store(true); }
    bool StopRequested() const { return m_stop.load(); }

signals:
    // The run has ended; failed tells whether an exception escaped its body,
    // errorMessage is what the window tells of that exception (CurrentFailureText).
    void finished(bool failed, const QString &errorMessage);

private:
    void threadEnded(bool failed, const QString &errorMessage);
    void join();

    std::unique_ptr<THttpClient> m_http;
    std::unique_ptr<TRunEventsAdapter> m_events;
    std::atomic_bool m_stop{false};
    std::thread m_thread;
    bool m_running = false;
};

} // namespace kestrel
