#include "app/cli/InterruptWatcher.h"

#include <windows.h>

#include <csignal>

namespace kestrel::cli {
namespace {

// The console's control handler is process-wide and takes no context.
InterruptWatcher* g_watcher = nullptr;
HANDLE g_finished = nullptr;

// Numbered as on POSIX, so the exit code reads the same on both systems.
constexpr int HangUp = 1;

int signalOf(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        return SIGINT;
    case CTRL_CLOSE_EVENT:
        return HangUp;
    default:
        return SIGTERM; // log-off, shut-down
    }
}

} // namespace

BOOL WINAPI InterruptWatcher::onControl(DWORD event)
{
    InterruptWatcher* watcher = g_watcher;
    if (!watcher)
        return FALSE;
    int none = 0;
    watcher->m_signal.compare_exchange_strong(none, signalOf(event));
    watcher->m_stop = true;
    // Windows ends the process once this returns from a close, log-off or shut-down:
    // give the run the few seconds it allows to close its files.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        WaitForSingleObject(g_finished, 4500);
    return TRUE;
}

InterruptWatcher::InterruptWatcher(std::atomic_bool& stop) : m_stop(stop)
{
    g_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_watcher = this;
    SetConsoleCtrlHandler(&InterruptWatcher::onControl, TRUE);
}

InterruptWatcher::~InterruptWatcher()
{
    SetConsoleCtrlHandler(&InterruptWatcher::onControl, FALSE);
    g_watcher = nullptr;
    SetEvent(g_finished);
    CloseHandle(g_finished);
    g_finished = nullptr;
}

} // namespace kestrel::cli
