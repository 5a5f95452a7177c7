#pragma once
#include <QString>

#include <cstdint>
#include <filesystem>
#include <set>

class QWidget;

namespace kestrel {

class Database;
class IDialogs;
struct LeftoverContents;

// Offers back, one at a time, the databases that killed Kestrels left in a folder.
class LeftoverOffer {
public:
    LeftoverOffer(IDialogs &dialogs, QWidget *window);

    // Where start-up looks for leftovers (the temporary folder); empty: nowhere.
    void SetFolder(std::filesystem::path folder) { m_folder = std::move(folder); }
    // True when one of them became the session's file; its sub-categories are then
    // added to unexported, since nothing says they were exported.
    bool Offer(Database &database, std::set<std::int32_t> &unexported);
    static QString Question(const LeftoverContents &contents, std::int64_t storeCount);

private:
    IDialogs &m_dialogs;
    QWidget *m_window;
    std::filesystem::path m_folder;
};

} // namespace kestrel
