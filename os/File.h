#pragma once
#include "os/Error.h"
#include "os/Fs.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrel::os {

// An open file of the system (a descriptor, a handle), closed with the object.
// Every member reports failure as an Error and changes nothing it has not done.
class File {
public:
    enum class Access { Read, ReadWrite };
    enum class Links { Follow, Refuse };

    File() = default;
    ~File();
    File(File &&other) noexcept;
    File &operator=(File &&other) noexcept;
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    bool IsOpen() const;
    // The descriptor or HANDLE, for the few calls of this module that take one.
    std::intptr_t NativeHandle() const { return m_handle; }

    // An existing file for reading, as any program would open it.
    Error OpenRead(const std::filesystem::path &path);
    // An existing file whatever it is, without waiting: a FIFO does not block, a
    // terminal does not become the process's own. With Links::Refuse a final
    // symbolic link is not followed.
    Error OpenExisting(const std::filesystem::path &path, Access access, Links links = Links::Follow);
    // Created, or emptied when it exists; the new file's permissions come from the umask.
    Error Create(const std::filesystem::path &path);
    // Created only when no file has the name yet (ErrorKind::Exists otherwise).
    Error CreateNew(const std::filesystem::path &path);
    // A new file for reading and writing by this user only, whose name is the
    // pattern (UTF-8) with the six 'X' before its last suffixLength characters made
    // unique; the pattern is updated to the name.
    Error CreateUnique(std::string &pattern, std::size_t suffixLength = 0);

    // Up to size bytes into buffer; got is 0 at the end of the file.
    Error Read(char *buffer, std::size_t size, std::size_t &got);
    Error WriteAll(std::string_view bytes);
    // Whatever was written, on the disk.
    Error Sync();
    // The file's permission bits (POSIX); nothing where the system has none.
    Error SetMode(unsigned mode);
    Error Status(FileStatus &status) const;
    // Closes and reports what the close found (some file systems report a
    // failed write only then); closed in any case.
    Error Close();

private:
    void closeQuietly() noexcept;
    std::intptr_t m_handle = -1;
};

} // namespace kestrel::os
