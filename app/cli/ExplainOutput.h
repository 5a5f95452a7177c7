#pragma once
#include "pages/Explain.h"

#include <ostream>

namespace kestrel::cli {

// The explanation for a person, or as JSON; "store profile" or "listing" names the page.
void PrintExplanation(std::ostream& out, const Explanation& explanation, const char* pageKind);
void PrintExplanationJson(std::ostream& out, const Explanation& explanation, const char* pageKind);

} // namespace kestrel::cli
