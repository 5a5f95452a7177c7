#pragma once
#include "store/Leftovers.h"

#include <ostream>
#include <vector>

namespace kestrel::cli {

// Names each database that a killed Kestrel left behind, with how to export or
// delete it. Deletes nothing: what to do with the data is the user's choice.
void ReportLeftovers(std::ostream &out, const std::vector<Leftover> &leftovers);

} // namespace kestrel::cli
