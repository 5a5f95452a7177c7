/*
 * Builds the errors that tell of a failed database file, with its path as UTF-8 text; the
 * KeptDatabaseError overloads return the error and leave the throwing to the caller.
 */
#include "store/KeptDatabaseError.h"

#include "os/Paths.h"

#include <utility>

namespace kestrel {

ErrorData KeptDatabaseData(const std::filesystem::path &file, ErrorDetail detail, std::string engineMessage)
{
    ErrorData data;
    data.Detail = detail;
    data.Path = os::Utf8FromPath(file);
    data.EngineMessage = std::move(engineMessage);
    return data;
}

Error KeptDatabaseError(const std::filesystem::path &file, ErrorDetail detail, std::string engineMessage)
{
    return Error(ErrorKind::KeptDatabase, KeptDatabaseData(file, detail, std::move(engineMessage)));
}

Error KeptDatabaseError(const std::filesystem::path &file, ErrorDetail detail, const os::Error &error)
{
    ErrorData data = FileErrorData(os::Utf8FromPath(file), error.Code, os::Describe(error));
    // Set afterwards, because FileErrorData is given only the path and the system's code and
    // words.
    data.Detail = detail;
    return Error(ErrorKind::KeptDatabase, std::move(data));
}

} // namespace kestrel
