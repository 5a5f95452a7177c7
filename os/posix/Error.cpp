/*
 * Translates between errno values and the module's error kinds, in both directions. LastError
 * takes the code a failed call left behind, and ErrorOf supplies a code for a failure found
 * without one, so that Describe has something to word in either case.
 */
#include "os/Error.h"

#include <cerrno>
#include <cstring>

namespace kestrel::os {
namespace {

ErrorKind kindOf(int code)
{
    switch (code) {
    case 0:
        return ErrorKind::None;
    case ENOENT:
        return ErrorKind::NotFound;
    case EEXIST:
        return ErrorKind::Exists;
    case EACCES:
    case EPERM:
    case EROFS:
        return ErrorKind::Denied;
    case EWOULDBLOCK:
        return ErrorKind::InUse;
    case EISDIR:
        return ErrorKind::IsFolder;
    case ENOLCK:
    case EOPNOTSUPP:
        return ErrorKind::Unsupported;
    default:
        return ErrorKind::Other;
    }
}

} // namespace

// Call it straight after the failure, before another library call can overwrite errno.
Error LastError()
{
    const int code = errno;
    // A failure without a code still has to read as one.
    return {code == 0 ? ErrorKind::Other : kindOf(code), code == 0 ? EIO : code};
}

// Mostly the reverse of kindOf, with one code standing for kinds that gather several. NotRegular
// is given here alone: kindOf reads its EINVAL as Other.
Error ErrorOf(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::None:
        return {};
    case ErrorKind::NotFound:
        return {kind, ENOENT};
    case ErrorKind::Exists:
        return {kind, EEXIST};
    case ErrorKind::Denied:
        return {kind, EACCES};
    case ErrorKind::InUse:
        return {kind, EWOULDBLOCK};
    case ErrorKind::IsFolder:
        return {kind, EISDIR};
    case ErrorKind::NotRegular:
        return {kind, EINVAL};
    case ErrorKind::Unsupported:
        return {kind, EOPNOTSUPP};
    case ErrorKind::Other:
        break;
    }
    return {ErrorKind::Other, EIO};
}

std::string Describe(const Error &error)
{
    return std::strerror(error.Code);
}

} // namespace kestrel::os
