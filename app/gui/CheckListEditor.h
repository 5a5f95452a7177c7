#pragma once
#include <QDialog>
#include <QString>

#include <string>
#include <vector>

class QAction;
class QButtonGroup;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class QWidget;

namespace kestrel {

class IDesktop;
class IDialogs;
class TDM;

// The check-list editor: the registered store ids as lines of text, loaded
// from and saved to a text file, stored on OK in place of the list or in
// addition to it. Every database use holds the session's lock, so the editor
// works beside a collection run.
class TFormCheckList : public QDialog {
    Q_OBJECT
public:
    static constexpr int HelpContext = 152;

    // Reads the registered ids (FormCreate); throws when the database fails.
    TFormCheckList(TDM &dm, IDialogs &dialogs, IDesktop &desktop, QString helpFile, QWidget *owner);

    void ActionFileOpenAccept(const QString &fileName);
    void ActionFileSaveAsAccept(const QString &fileName);
    void BtnOkClick();

    // The hosts whose store addresses become ids on OK; the store host in effect
    // unless set.
    void SetStoreHosts(std::vector<std::string> hosts);

    // RadioGroupSaveType: 0 replaces the list, 1 adds to it.
    int SaveTypeIndex() const;
    void SetSaveTypeIndex(int index);

    // "チェックするストアのURL(http://<store
    // host>/XXXX/info.htmlのXXXXの部分)を一行ずつ入力してください。"
    static QString GroupCaption();

private:
    void FormCreate();
    void buildToolBar();
    void buildFooter();
    void runFileOpen();
    void runFileSaveAs();
    void showHelp();

    TDM &m_dm;
    IDialogs &m_dialogs;
    IDesktop &m_desktop;
    QString m_helpFile;
    std::vector<std::string> m_storeHosts;

    QGroupBox *GroupBox1;
    QPlainTextEdit *MemoUrl;
    QGroupBox *RadioGroupSaveType;
    QButtonGroup *m_saveTypeButtons;
    QWidget *JvFooter1;
    QPushButton *JvFooterBtn1;
    QPushButton *BtnOk;
    QPushButton *JvFooterBtn3;
    QAction *ActionFileSaveAs;
    QAction *ActionFileOpen;
    QToolBar *ActionToolBar1;
};

} // namespace kestrel
