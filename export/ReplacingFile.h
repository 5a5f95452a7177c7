#pragma once
#include <filesystem>

namespace kestrel {

// A new empty file beside a target, under a name of its own, that takes the
// target's place only on Commit; until then the target is untouched, and a file
// never committed is removed. Throws Error naming the target.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::filesystem::path &target);
    ~ReplacingFile(); // removes the file unless committed
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Where to write; it exists, empty, when the constructor returns.
    const std::filesystem::path &Path() const { return m_temporary; }

    // Renames the written file over the target in one step.
    void Commit();

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    bool m_committed = false;
};

} // namespace kestrel
