#pragma once
#include "app/cli/ErrorMessages.h"
#include "text/Error.h"

#include <exception>
#include <iosfwd>
#include <string>

namespace kestrel::cli {

// The exit status of a command that a failure ended: 2 when something it was
// given cannot be used (an option, a rules file, a store list, a --db file),
// so nothing ran; 1 for every other failure.
int ExitStatusOf(ErrorKind kind);

// Writes the failure's line and gives the exit status it calls for; an exception
// that is not the core's own is a failure (1) told by its message.
int ReportFailure(std::ostream& err, const std::exception& failure);

} // namespace kestrel::cli
