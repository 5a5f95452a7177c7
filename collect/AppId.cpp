#include "collect/AppId.h"

#include "os/Paths.h"
#include "text/Error.h"
#include "text/FileIO.h"

#include <cstdlib>
#include <utility>

namespace kestrel {
namespace {

// An id is a few dozen characters: more than this is not an id file, and a
// device or a FIFO given by mistake is never read.
constexpr std::size_t MaxAppIdFileBytes = 4096;

// The first bytes of the id file, up to MaxAppIdFileBytes. Throws Error (Option)
// naming the file and why it cannot be read.
std::string appIdFileStart(const std::string& name)
{
    try {
        RegularFile file(os::PathFromUtf8(name));
        std::string bytes(MaxAppIdFileBytes, '\0');
        std::size_t got = 0;
        while (got < bytes.size()) {
            const std::size_t n = file.Read(bytes.data() + got, bytes.size() - got);
            if (n == 0)
                break;
            got += n;
        }
        bytes.resize(got);
        if (got == MaxAppIdFileBytes && bytes.find_first_of("\r\n") == std::string::npos) {
            ErrorData data = FileErrorData(name, ErrorDetail::AppIdLineTooLong);
            data.Limit = MaxAppIdFileBytes;
            throw Error(ErrorKind::Option, std::move(data));
        }
        return bytes;
    } catch (const Error& e) {
        if (e.Kind() != ErrorKind::InputFile)
            throw;
        ErrorData data = e.Data();
        data.Path = name;
        data.Detail = data.Detail == ErrorDetail::NotRegularFile ? ErrorDetail::AppIdFileNotRegular
                                                                 : ErrorDetail::AppIdFileUnreadable;
        throw Error(ErrorKind::Option, std::move(data));
    }
}

} // namespace

std::string TrimmedAppId(std::string text)
{
    const std::size_t end = text.find_first_of("\r\n");
    text.resize(end == std::string::npos ? text.size() : end);
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::string ApplicationId(const std::optional<std::string>& idFile, const std::string& fromSettings)
{
    if (const char* fromEnvironment = std::getenv("KESTREL_APP_ID"); fromEnvironment && *fromEnvironment)
        return TrimmedAppId(fromEnvironment);
    if (!idFile)
        return TrimmedAppId(fromSettings);
    std::string id = TrimmedAppId(appIdFileStart(*idFile));
    if (id.empty())
        throw Error(ErrorKind::Option, FileErrorData(*idFile, ErrorDetail::AppIdFileEmpty));
    return id;
}

} // namespace kestrel
