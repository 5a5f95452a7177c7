/*
 * Receives termination signals on a dedicated thread and raises the stop flag from ordinary code.
 * The destructor wakes that thread with SIGUSR2 and joins it.
 */
#include "app/cli/InterruptWatcher.h"

#include <pthread.h>
#include <signal.h>

namespace kestrel::cli {
namespace {

// SIGUSR2 only tells the watcher that the program is done.
sigset_t watchedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGUSR2);
    return set;
}

} // namespace

InterruptWatcher::InterruptWatcher(std::atomic_bool& stop) : m_stop(stop)
{
    const sigset_t set = watchedSignals();
    // Must precede the thread's start: a new thread inherits its creator's mask, and sigwait needs
    // the signals blocked.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    m_thread = std::thread([this, set] {
        int signal = 0;
        while (sigwait(&set, &signal) == 0) {
            if (signal == SIGUSR2)
                return;
            int none = 0;
            // Succeeds only while the value is 0, so SIGINT followed by SIGTERM still reads as
            // SIGINT.
            m_signal.compare_exchange_strong(none, signal);
            m_stop = true;
        }
    });
}

InterruptWatcher::~InterruptWatcher()
{
    pthread_kill(m_thread.native_handle(), SIGUSR2);
    m_thread.join();
}

} // namespace kestrel::cli
