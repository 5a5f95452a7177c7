/*
 * Converts text and file names between the two string types.
 */
#pragma once
#include <QString>

#include <filesystem>
#include <string>

// The core speaks UTF-8; the windows speak QString.
namespace kestrel {

// Passing the size keeps text after an embedded NUL.
inline QString ToQString(const std::string &text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToUtf8(const QString &text) {
    return text.toStdString();
}

inline std::filesystem::path ToPath(const QString &fileName) {
#ifdef Q_OS_WIN
    // Wide characters keep names that the narrow code page cannot hold.
    return std::filesystem::path(fileName.toStdWString());
#else
    return std::filesystem::path(fileName.toStdString());
#endif
}

} // namespace kestrel
