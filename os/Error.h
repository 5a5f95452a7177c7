#pragma once
#include <string>

namespace kestrel::os {

// What went wrong, as far as a caller decides anything by it.
enum class ErrorKind {
    None,
    NotFound,
    Exists,
    Denied,
    InUse, // another holder has the file: a lock, or a program that keeps it open
    IsFolder,
    NotRegular,
    Unsupported,
    Other,
};

// A failed call to the system: its kind and the system's own code (errno, or
// the Windows error), from which Describe words the reason.
struct Error {
    ErrorKind Kind = ErrorKind::None;
    int Code = 0;

    explicit operator bool() const { return Kind != ErrorKind::None; }
};

// The error of the call that has just failed.
Error LastError();

// An error of the kind, with the code the system itself would give for it.
Error ErrorOf(ErrorKind kind);

// The system's words for the reason, as UTF-8 (strerror's text on POSIX).
std::string Describe(const Error &error);

} // namespace kestrel::os
