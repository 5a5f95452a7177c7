#include "app/cli/CliCommands.h"

namespace kestrel::cli {

int ParseStore(const Arguments&) { return Usage(); }
int ParseListing(const Arguments&) { return Usage(); }

} // namespace kestrel::cli
