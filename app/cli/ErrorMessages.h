#pragma once
#include "text/Error.h"

#include <string>

namespace kestrel::cli {

// Why a file failed, in English: the system's words, or Kestrel's own for a case
// the system does not word.
std::string EnglishReason(const ErrorData& data);

// The failure in the command line's own words: English, as every other line it prints.
std::string EnglishMessage(const Error& error);

} // namespace kestrel::cli
