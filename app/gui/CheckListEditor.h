#pragma once
#include <QDialog>
#include <QString>

#include <string>
#include <vector>

class QAction;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class QWidget;

namespace kestrel {

class IDesktop;
class IDialogs;
class Database;

// The check-list editor: the registered store ids as lines of text, loaded
// from and saved to a text file, stored on OK in place of the list or in
// addition to it. Every database use holds the session's lock, so the editor
// works beside a collection run.
class CheckListEditor : public QDialog {
    Q_OBJECT
public:
    static constexpr int HelpContext = 152;

    // Reads the registered ids (setUp); throws when the database fails.
    CheckListEditor(Database &database, IDialogs &dialogs, IDesktop &desktop, QString helpFile,
                    QWidget *owner);

    void ActionFileOpenAccept(const QString &fileName);
    void ActionFileSaveAsAccept(const QString &fileName);
    void BtnOkClick();

    // The hosts whose store addresses become ids on OK; the store host in effect
    // unless set.
    void SetStoreHosts(std::vector<std::string> hosts);

    // SaveModeBox: 0 replaces the list, 1 adds to it.
    int SaveTypeIndex() const;
    void SetSaveTypeIndex(int index);

    // "チェックするストアのURL(http://<store
    // host>/XXXX/info.htmlのXXXXの部分)を一行ずつ入力してください。"
    static QString GroupCaption();

private:
    void setUp();
    void buildToolBar();
    void buildFooter();
    void runFileOpen();
    void runFileSaveAs();
    void showHelp();

    Database &m_database;
    IDialogs &m_dialogs;
    IDesktop &m_desktop;
    QString m_helpFile;
    std::vector<std::string> m_storeHosts;

    QGroupBox *CategoryBox;
    QPlainTextEdit *IdsEdit;
    QLabel *UrlNote;
    QGroupBox *SaveModeBox;
    QButtonGroup *m_saveTypeButtons;
    QWidget *Footer;
    QPushButton *HelpButton;
    QPushButton *OkButton;
    QPushButton *CancelButton;
    QAction *ActionFileSaveAs;
    QAction *ActionFileOpen;
    QToolBar *ToolBar;
};

} // namespace kestrel
