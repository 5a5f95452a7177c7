#pragma once
#include <QObject>

#include <memory>

class QSocketNotifier;

namespace kestrel {

// SIGINT, SIGTERM and SIGHUP close the main window like its close box does,
// so a run is stopped and the scratch database deleted instead of left behind.
// The signals are blocked in every thread and read from a signalfd on the UI
// thread: call Block() first thing in main(), before any thread starts.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    static void Block();

    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested();

private:
    void readSignal();

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace kestrel
