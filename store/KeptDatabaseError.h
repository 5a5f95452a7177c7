#pragma once
#include "os/Error.h"
#include "text/Error.h"

#include <filesystem>
#include <string>

namespace kestrel {

// The data of a failure of the database file at the path, for a case that carries more.
ErrorData KeptDatabaseData(const std::filesystem::path &file, ErrorDetail detail, std::string engineMessage = {});

// The failure of the database file at the path, told by its case; the engine's
// words where the engine is what refused it.
Error KeptDatabaseError(const std::filesystem::path &file, ErrorDetail detail, std::string engineMessage = {});

// The same for a failed call to the system: its code and words for the reason.
Error KeptDatabaseError(const std::filesystem::path &file, ErrorDetail detail, const os::Error &error);

} // namespace kestrel
