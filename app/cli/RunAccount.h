#pragma once
#include "collect/RunTally.h"

#include <iosfwd>
#include <string>

namespace kestrel::cli {

// The account at a run's end: a few lines a person reads at a glance.
void PrintAccount(std::ostream& out, const RunSummary& summary, int subCategoriesAsked);
// The same as a JSON document.
std::string AccountJson(const RunSummary& summary, int subCategoriesAsked);

} // namespace kestrel::cli
