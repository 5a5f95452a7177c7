#pragma once
#include <atomic>
#include <thread>

namespace kestrel::cli {

// Turns SIGINT into the run's stop flag without a signal handler: the signal is
// blocked in every thread and a watcher thread waits for it. Construct it before
// any other thread starts.
class InterruptWatcher {
public:
    explicit InterruptWatcher(std::atomic_bool& stop);
    ~InterruptWatcher();
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    bool Interrupted() const { return m_interrupted.load(); }

private:
    std::atomic_bool& m_stop;
    std::atomic_bool m_interrupted{false};
    std::thread m_thread;
};

} // namespace kestrel::cli
