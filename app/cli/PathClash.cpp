/*
 * Finds out whether an output of a command would land on one of its inputs or on another output.
 * Each pair goes through sameFile, which compares file identity first and falls back on resolved
 * paths.
 */
#include "app/cli/PathClash.h"

#include "os/Fs.h"
#include "os/Paths.h"

#include <filesystem>

namespace kestrel::cli {
namespace {

bool sameFile(const std::string& a, const std::string& b)
{
    os::FileStatus first, second;
    const bool firstExists = !os::Status(os::PathFromUtf8(a), first);
    const bool secondExists = !os::Status(os::PathFromUtf8(b), second);
    // If just one of the two can be found, they count as different files.
    if (firstExists || secondExists)
        return firstExists && secondExists && first.Identity == second.Identity;
    // Neither could be found, so names are compared: run.db and ./run.db resolve to one path. If
    // resolving fails, the spelling decides.
    std::error_code error;
    const auto resolvedA =
        std::filesystem::weakly_canonical(std::filesystem::absolute(os::PathFromUtf8(a), error), error);
    if (error)
        return a == b;
    const auto resolvedB =
        std::filesystem::weakly_canonical(std::filesystem::absolute(os::PathFromUtf8(b), error), error);
    return error ? a == b : resolvedA == resolvedB;
}

} // namespace

std::optional<std::string> FindPathClash(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs)
{
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (const NamedFile& input : inputs)
            if (sameFile(outputs[i].Path, input.Path))
                return outputs[i].Option + " and " + input.Option + " name the same file: " + outputs[i].Path;
        // Starting after i tests each pair of outputs once. Inputs are not compared with each
        // other.
        for (std::size_t j = i + 1; j < outputs.size(); ++j)
            if (sameFile(outputs[i].Path, outputs[j].Path))
                return outputs[i].Option + " and " + outputs[j].Option + " name the same file: " + outputs[i].Path;
    }
    return std::nullopt;
}

} // namespace kestrel::cli
