#pragma once
#include <atomic>
#include <thread>

namespace kestrel::cli {

// Turns SIGINT, SIGTERM and SIGHUP into the run's stop flag without a signal
// handler: the signals are blocked in every thread and a watcher thread waits for
// them. Construct it before any other thread starts. On Windows, Ctrl+C and
// Ctrl+Break count as SIGINT, closing the console as SIGHUP.
class InterruptWatcher {
public:
    explicit InterruptWatcher(std::atomic_bool& stop);
    ~InterruptWatcher();
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    bool Interrupted() const { return m_signal.load() != 0; }
    // The first of those signals that came, 0 for none.
    int Signal() const { return m_signal.load(); }

private:
#ifdef _WIN32
    static int __stdcall onControl(unsigned long event);
#endif
    std::atomic_bool& m_stop;
    std::atomic_int m_signal{0};
    std::thread m_thread;
};

} // namespace kestrel::cli
