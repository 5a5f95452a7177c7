/*
 * Reads the milliseconds since Windows started, in coarse timer steps.
 */
#include "os/Clock.h"

#include <windows.h>

namespace kestrel::os {

std::chrono::milliseconds CoarseMonotonic()
{
    return std::chrono::milliseconds(::GetTickCount64());
}

} // namespace kestrel::os
