#pragma once
#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

class QAction;
class QWidget;

namespace kestrel {

class CategoryListPart;
class IDialogs;
class KeepingPart;
class RulesPart;
class RunPart;
struct WindowSession;

// The commands that start a collection: the ticked sub-categories, an update
// of the open list, and the stores of a store list file.
class CollectCommands : public QObject {
    Q_OBJECT
public:
    struct Parts {
        CategoryListPart &Categories;
        RulesPart &Rules;
        RunPart &Run;
        KeepingPart &Keeping;
    };
    CollectCommands(const WindowSession &session, Parts parts, IDialogs &dialogs, QWidget *window);

    QAction *ActionStoreListCollect() const { return m_actionStoreListCollect; }
    void StartCollection();
    void UpdateList();
    void CollectStoreList();

private:
    void collectStoreList(const QString &file, bool update = false);
    // A collection over a list's stores deletes them and their history: asked
    // first (true: go on). Nothing to ask without a list.
    bool confirmCollectingAfresh(const std::vector<std::int32_t> &ids);

    const WindowSession &m_session;
    Parts m_parts;
    IDialogs &m_dialogs;
    QWidget *m_window;
    QAction *m_actionStoreListCollect;
};

} // namespace kestrel
