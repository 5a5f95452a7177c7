#pragma once
#include "os/File.h"
#include "text/FileIO.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrel {

// How a OutputFile reaches its target.
enum class OutputMode {
    // The target itself is created anew (truncated when it exists) and written.
    Direct,
    // A temporary file beside the target is written and renamed over it by Close,
    // so the target is either untouched or complete. A target that exists and is
    // not a regular file (a device, a FIFO, a socket) is refused.
    ReplaceWhenComplete,
};

// A file written unbuffered: every Write reaches the operating system before it
// returns. Throws Error naming the file and the system's reason (OutputFile when
// it cannot be created, WriteFailed when it cannot be written to); a file that
// cannot be opened is left as it was.
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& path, OutputMode mode = OutputMode::Direct);
    // Closes without reporting; a temporary file not yet renamed is removed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(std::string_view bytes);
    // Finishes the file: with ReplaceWhenComplete, flushes it to the disk and renames it
    // over the target.
    void Close();

private:
    void openDirect();
    void openTemporary();
    void failWrite(const os::Error& error) const;

    std::filesystem::path m_path;      // as the user named it, for messages
    std::filesystem::path m_target;    // what is replaced (symbolic links followed)
    std::filesystem::path m_temporary; // empty when writing directly
    unsigned m_finalMode = 0;
    os::File m_file;
};

// Tries at once what creating the file with ReplaceWhenComplete will need, by
// creating the temporary file beside it and removing it again: throws the same
// Error (a missing folder, a directory, no write access, a FIFO) before hours
// of work go into it. Nothing is left behind, and nothing is opened but the folder.
void CheckCanCreate(const std::filesystem::path& path);

// The failure to create the file at path (UTF-8): the path, the system's code
// (0 when none) and its reason (or a library's) as data.
Error CannotCreateError(const std::string& path, int code, const std::string& reason);
// The same for a case told by its detail rather than by the system.
Error CannotCreateError(const std::string& path, ErrorDetail detail);

// The failure to write to the file at path (UTF-8): the path, the system's code
// (0 when none) and the reason as data.
Error CannotWriteError(const std::string& path, int code, const std::string& reason);

// A write to the file at path after it was closed.
Error ClosedFileError(const std::string& path);

// Throws that Error when path exists and is not a regular file or a folder
// (a FIFO, a device, a socket), without opening it.
void CheckNotSpecialFile(const std::filesystem::path& path);

} // namespace kestrel
