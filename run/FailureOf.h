#pragma once
#include "run/RunEvents.h"

#include <exception>
#include <string>

namespace kestrel {

// A failure of the run as the journal and the events take it: the exception's
// message, and what kind of failure it is as far as the exception tells.
RunFailure FailureOf(FailureLevel level, const std::exception& e, const std::string& url);

} // namespace kestrel
