#pragma once
#include "os/Fs.h"

#include <sys/stat.h>

namespace kestrel::os {

// One reading of a stat for File::Status and Status.
FileStatus StatusOf(const struct stat &info);

} // namespace kestrel::os
