#include "app/cli/CliCommands.h"

namespace kestrel::cli {

int Categories(const Arguments&) { return Usage(); }
int Collect(const Arguments&) { return Usage(); }

} // namespace kestrel::cli
