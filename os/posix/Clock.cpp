/*
 * Reads the kernel's coarse monotonic clock where the system defines one, else the ordinary
 * monotonic clock.
 */
#include "os/Clock.h"

#include <time.h>

namespace kestrel::os {

std::chrono::milliseconds CoarseMonotonic()
{
#ifdef CLOCK_MONOTONIC_COARSE
    constexpr clockid_t clock = CLOCK_MONOTONIC_COARSE;
#else
    constexpr clockid_t clock = CLOCK_MONOTONIC;
#endif
    timespec now{};
    ::clock_gettime(clock, &now);
    // The nanoseconds are cut, not rounded: 12 s and 345678901 ns give 12345 ms.
    return std::chrono::seconds(now.tv_sec) +
           std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(now.tv_nsec));
}

} // namespace kestrel::os
