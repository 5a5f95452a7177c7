/*
 * Turns termination signals into a Qt signal on the event loop: Block() masks them so that they
 * stay pending, a signalfd makes them readable, and a socket notifier calls readSignal.
 */
#include "app/gui/TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace kestrel {
namespace {

sigset_t terminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

void TerminationSignals::Block() {
    const sigset_t set = terminationSignals();
    // Threads inherit the mask of the thread that creates them, so one started before this call
    // would still take the signals directly.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent) {
    const sigset_t set = terminationSignals();
    m_fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
}

TerminationSignals::~TerminationSignals() {
    // The notifier has to go before the descriptor it watches is closed.
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void TerminationSignals::readSignal() {
    signalfd_siginfo info{};
    bool any = false;
    // Reads until the nonblocking descriptor has nothing left, so two signals that arrive together
    // give one terminationRequested.
    while (::read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        any = true;
    if (any)
        emit terminationRequested();
}

} // namespace kestrel
