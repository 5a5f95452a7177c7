#pragma once
#include <chrono>

namespace kestrel::os {

// A monotonic clock that is cheap to read and right to a few milliseconds:
// for deadlines looked at thousands of times a page, where the precise clock
// costs a fifth of a run on some virtual machines.
std::chrono::milliseconds CoarseMonotonic();

} // namespace kestrel::os
