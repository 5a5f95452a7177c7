#pragma once
#include <QString>

#include <exception>

namespace kestrel {

class Error;

// The core's failure in the window's words, Japanese: a file's failure told with
// its path and reason; a failure not told as data by the words it came with.
QString JapaneseMessage(const Error &error);

// The same for any exception: the core's in Japanese, another by its message.
QString JapaneseMessage(const std::exception &failure);

} // namespace kestrel
