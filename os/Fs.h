#pragma once
#include "os/Error.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string_view>

namespace kestrel::os {

// One file whatever its names: two paths with equal identities name the same file.
struct FileIdentity {
    std::uint64_t Device = 0; // device, or volume serial number
    std::uint64_t Index = 0;  // inode, or file index

    bool operator==(const FileIdentity &other) const { return Device == other.Device && Index == other.Index; }
};

enum class FileKind { Regular, Folder, Other };

struct FileStatus {
    FileKind Kind = FileKind::Other;
    FileIdentity Identity;
    std::uint64_t Size = 0;
    std::time_t Modified = 0;
    unsigned Mode = 0; // permission bits (POSIX; 0 elsewhere)
};

// What the name refers to; with followLinks false a symbolic link is itself
// looked at. NotFound when nothing has that name.
Error Status(const std::filesystem::path &path, FileStatus &status, bool followLinks = true);

// Nothing when this process may write the existing file (without opening it for
// writing where the system can tell otherwise).
Error CheckWritable(const std::filesystem::path &path);

// Removes a file's name.
Error Remove(const std::filesystem::path &path);

// Puts the file from in the place of to in one step, to's old file untouched on
// failure. A target another program keeps open gives ErrorKind::InUse.
Error Replace(const std::filesystem::path &from, const std::filesystem::path &to);

// The folder's entries (a rename, a new name) on the disk; nothing where the
// system does that by itself. Failures are ignored: the data is already safe.
void SyncFolder(const std::filesystem::path &folder);

// The permission bits a file created now for anyone to read and write gets:
// 0666 less the umask, read without changing it (POSIX; 0 elsewhere).
unsigned NewFileMode();

// Puts bytes at the file's name in one step, readable by all, durable, or not at
// all: a process killed meanwhile leaves no file or no part of one. published is
// false, and nothing is changed, when a file with that name appeared meanwhile.
Error PublishFile(const std::filesystem::path &file, std::string_view bytes, bool &published);

} // namespace kestrel::os
