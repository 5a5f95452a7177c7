#pragma once
#include "os/Fs.h"

#include <windows.h>

#include <cstdint>

namespace kestrel::os {

inline HANDLE handleOf(std::intptr_t value)
{
    return reinterpret_cast<HANDLE>(value);
}

// Every open shares all access: the engine and a second look at the file open
// it beside the lock's own handle, and a pending removal must not wait for it.
inline constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// True for a handle opened on a symbolic link or a junction itself.
bool IsLinkHandle(HANDLE handle);

// The status of an open handle, by GetFileInformationByHandle.
bool StatusOfHandle(HANDLE handle, FileStatus &status);

} // namespace kestrel::os
