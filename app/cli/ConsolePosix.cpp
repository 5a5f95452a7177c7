#include "app/cli/Console.h"

#include <csignal>

namespace kestrel::cli {

void PrepareConsole()
{
    // A closed pipe on stdout or stderr ("... 2>&1 | head -1") must not end a run:
    // the write fails quietly instead.
    std::signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> Utf8Arguments(int argc, char** argv)
{
    return {argv, argv + argc};
}

} // namespace kestrel::cli
