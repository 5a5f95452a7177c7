#pragma once
#include "collect/Collector.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace kestrel {

class Database;
class HttpClient;
class RunEventsAdapter;

// The background job: at most one collection run at a time on its own
// thread. The UI thread starts it, may ask it to stop, and hears of its end
// through finished(), emitted on the UI thread after the thread has been
// joined. Destroying the worker stops and joins a run still going.
class CollectionWorker : public QObject {
    Q_OBJECT
public:
    explicit CollectionWorker(QObject *parent = nullptr);
    ~CollectionWorker() override;

    // The client of the last run, once finished() has been emitted; null before the first.
    const HttpClient *Client() const { return m_collector ? m_collector->Client() : nullptr; }
    // The run's events; connect to its signal before the first start.
    RunEventsAdapter &Events() { return *m_events; }

    // From start until finished() has been emitted.
    bool IsRunning() const { return m_running; }
    // Starts the collector's run unless one is going (then nothing happens); returns
    // whether it started. Each run has a client of its own, so a pace the mall
    // slowed stays with its run.
    bool Start(Database &database, std::unique_ptr<Collector> collector);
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

    std::unique_ptr<Collector> m_collector;
    std::unique_ptr<RunEventsAdapter> m_events;
    std::atomic_bool m_stop{false};
    std::thread m_thread;
    bool m_running = false;
};

} // namespace kestrel
