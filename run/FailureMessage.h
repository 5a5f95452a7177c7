#pragma once
#include <exception>
#include <string>

namespace kestrel {

// The message a failure of the run keeps in the run's journal and writes on its
// "[Error]" line: the text the journal has always held for it, made from the
// error's kind and data where the core's error carries no words of its own.
std::string StoredFailureMessage(const std::exception& failure);

} // namespace kestrel
