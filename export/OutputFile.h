#pragma once
#include <filesystem>
#include <string_view>

namespace kestrel {

// A file created anew (truncated when it exists) for writing, unbuffered: every
// Write reaches the operating system before it returns. Throws EFileError naming
// the file and the system's reason; a file that cannot be opened is left as it was.
class TOutputFile {
public:
    explicit TOutputFile(const std::filesystem::path& path);
    ~TOutputFile(); // closes without reporting; call Close to hear about a failure
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    void Write(std::string_view bytes);
    void Close();

private:
    struct Descriptor {
        int fd = -1;
        Descriptor() = default;
        explicit Descriptor(int value) : fd(value) {}
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor();
        int release();
    };

    std::filesystem::path m_path;
    Descriptor m_file;
};

} // namespace kestrel
