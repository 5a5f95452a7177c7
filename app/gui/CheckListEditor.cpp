/*
 * Edits the check list as plain text, one store per line. The constructor builds the widgets and
 * ends in setUp, which fills the editor from the database. Opening a file only replaces the text
 * in the editor, while saving to a file writes the list stored in the database. The stored list
 * changes in BtnOkClick alone, which turns addresses into store ids and then replaces or extends
 * it. The file and OK actions do their work inside RunCommand, whose result says whether to go on.
 */
#include "app/gui/CheckListEditor.h"
#include "app/gui/CheckListUrls.h"

#include "app/seams/ActionHint.h"
#include "app/seams/Desktop.h"
#include "app/seams/Dialogs.h"
#include "app/seams/ErrorDisplay.h"
#include "app/seams/QtText.h"
#include "export/CheckListFile.h"
#include "http/Hosts.h"
#include "store/CheckListTable.h"
#include "store/Database.h"

#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace kestrel {
namespace {

// Serves both the open and the save dialog, so a change here reaches both.
FileDialogOptions textFileDialog() {
    FileDialogOptions options;
    options.filters = {QStringLiteral("テキストファイル(*.TXT)"),
                       QStringLiteral("すべてのファイル(*.*)")};
    options.defaultSuffix = QStringLiteral("TXT");
    options.promptOverwrite = false;
    return options;
}

// One line per id, each ended by a line break.
QString linesText(const std::vector<std::string> &lines) {
    // Two ids give two line breaks, so the text ends in an empty line ready for another id; an
    // empty list gives an empty text.
    QString text;
    for (const std::string &line : lines)
        text += ToQString(line) + QLatin1Char('\n');
    return text;
}

QPushButton *footerButton(QWidget *parent, const char *objectName, const QString &caption,
                          QStyle::StandardPixmap glyph) {
    auto *button = new QPushButton(parent->style()->standardIcon(glyph), caption, parent);
    button->setObjectName(QLatin1String(objectName));
    button->setMinimumSize(74, 23);
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // then take the Enter key from the default OK button.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The host is asked for rather than written out, so the caption names the one StoreHost gives. The
// constructor also measures this text for the window's width: a caption of 600 pixels gives 600 +
// 40 = 640, while one of 500 stays at the minimum of 588.
QString CheckListEditor::GroupCaption() {
    return QStringLiteral("チェックするストアのURL(http://") + ToQString(StoreHost()) +
           QStringLiteral("/XXXX/info.htmlのXXXXの部分)を一行ずつ入力してください。");
}

CheckListEditor::CheckListEditor(Database &database, IDialogs &dialogs, IDesktop &desktop,
                                 QString helpFile, QWidget *owner)
    : QDialog(owner), m_database(database), m_dialogs(dialogs), m_desktop(desktop),
      m_helpFile(std::move(helpFile)) {
    setObjectName(QStringLiteral("CheckListEditor"));
    setWindowTitle(QStringLiteral("チェックリスト"));
    QFont smallFont = font();
    smallFont.setPointSize(8);
    setFont(smallFont);

    // Only creates the tool bar; it and the footer get their place when the layout is filled
    // below, so both must exist by then.
    buildToolBar();

    CategoryBox = new QGroupBox(GroupCaption(), this);
    CategoryBox->setObjectName(QStringLiteral("CategoryBox"));
    IdsEdit = new QPlainTextEdit(CategoryBox);
    IdsEdit->setObjectName(QStringLiteral("IdsEdit"));
    IdsEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    IdsEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of putting a tab character into the list.
    IdsEdit->setTabChangesFocus(true);
    // The caption asks for ids; a line copied from a CSV's ストアURL column is as good.
    UrlNote = new QLabel(QStringLiteral("ストアのページのURL（http/https、末尾の info.html "
                                        "の有無を問いません）をそのまま貼り付けることもできます。"),
                         CategoryBox);
    UrlNote->setObjectName(QStringLiteral("UrlNote"));
    UrlNote->setWordWrap(true);
    auto *groupLayout = new QVBoxLayout(CategoryBox);
    groupLayout->setContentsMargins(4, 4, 4, 4);
    groupLayout->addWidget(UrlNote);
    groupLayout->addWidget(IdsEdit);

    SaveModeBox = new QGroupBox(QStringLiteral("更新方法"), this);
    SaveModeBox->setObjectName(QStringLiteral("SaveModeBox"));
    SaveModeBox->setMinimumHeight(38);
    m_saveTypeButtons = new QButtonGroup(SaveModeBox);
    auto *radioLayout = new QHBoxLayout(SaveModeBox);
    radioLayout->setContentsMargins(6, 2, 6, 2);
    const QString choices[] = {QStringLiteral("既存のデータを置き換える"),
                               QStringLiteral("新しいデータを追加する")};
    // The button's id in the group is its index, which SaveTypeIndex returns: 0 replaces the
    // stored list, 1 adds to it. BtnOkClick depends on this order.
    for (int index = 0; index < 2; ++index) {
        auto *choice = new QRadioButton(choices[index], SaveModeBox);
        choice->setObjectName(index == 0 ? QStringLiteral("SaveModeReplace")
                                         : QStringLiteral("SaveModeAdd"));
        m_saveTypeButtons->addButton(choice, index);
        radioLayout->addWidget(choice, 1);
    }
    // Choosing one here gives checkedId an answer from the start; with no button checked it
    // returns -1.
    SetSaveTypeIndex(0);

    buildFooter();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(ToolBar);
    layout->addWidget(CategoryBox, 1);
    layout->addWidget(SaveModeBox);
    layout->addWidget(Footer);

    // Wide enough for the instruction in the group's caption.
    resize(std::max(588, CategoryBox->fontMetrics().horizontalAdvance(CategoryBox->title()) + 40),
           299);

    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, &CheckListEditor::showHelp);

    // Comes last, since it writes into IdsEdit. An exception from the database leaves the
    // constructor.
    setUp();
}

void CheckListEditor::buildToolBar() {
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setIconSize(QSize(16, 16));
    ToolBar->setFixedHeight(26);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    // One row per action. member points to the class's own pointer, so the loop can store the new
    // action in it, and handler is the method its trigger calls.
    struct Design {
        QAction **member;
        const char *objectName;
        QString caption;
        int imageIndex;
        QStyle::StandardPixmap image;
        QKeySequence shortcut;
        QString hint;
        void (CheckListEditor::*handler)();
    };
    const Design designs[] = {
        {&ActionFileSaveAs, "ActionFileSaveAs", QStringLiteral("名前を付けて保存(&A)..."), 0,
         QStyle::SP_DialogSaveButton, QKeySequence(Qt::CTRL | Qt::Key_S),
         QStringLiteral("登録されているチェックリストをファイルに保存します"),
         &CheckListEditor::runFileSaveAs},
        {&ActionFileOpen, "ActionFileOpen", QStringLiteral("読み込み(&O)..."), 1,
         QStyle::SP_DialogOpenButton, QKeySequence(Qt::CTRL | Qt::Key_O),
         QStringLiteral("チェックリストをファイルから読み込みます"), &CheckListEditor::runFileOpen},
    };
    for (const Design &design : designs) {
        auto *action = new QAction(style()->standardIcon(design.image), design.caption, this);
        action->setObjectName(QLatin1String(design.objectName));
        // Set explicitly because Qt would otherwise derive the button's text from the caption
        // without the ellipsis and the mnemonic mark.
        action->setIconText(design.caption);
        action->setShortcut(design.shortcut);
        // imageIndex, category and hint are dynamic properties: Qt does not act on them, and they
        // can be read back with property().
        action->setProperty("imageIndex", design.imageIndex);
        action->setProperty("category", QStringLiteral("ファイル"));
        action->setProperty("hint", design.hint);
        action->setToolTip(
            HintWithShortcut(design.hint, design.shortcut.toString(QKeySequence::NativeText)));
        connect(action, &QAction::triggered, this, design.handler);
        ToolBar->addAction(action);
        *design.member = action;
    }
}

void CheckListEditor::buildFooter() {
    Footer = new QWidget(this);
    Footer->setObjectName(QStringLiteral("Footer"));
    Footer->setFixedHeight(37);
    HelpButton = footerButton(Footer, "HelpButton", QStringLiteral("ヘルプ(&H)"),
                              QStyle::SP_MessageBoxQuestion);
    OkButton = footerButton(Footer, "OkButton", QStringLiteral("OK"), QStyle::SP_DialogOkButton);
    OkButton->setDefault(true);
    CancelButton = footerButton(Footer, "CancelButton", QStringLiteral("キャンセル"),
                                QStyle::SP_DialogCancelButton);
    auto *footerLayout = new QHBoxLayout(Footer);
    footerLayout->setContentsMargins(6, 6, 6, 6);
    footerLayout->addWidget(HelpButton);
    footerLayout->addStretch(1);
    footerLayout->addWidget(OkButton);
    footerLayout->addWidget(CancelButton);
    connect(HelpButton, &QPushButton::clicked, this, &CheckListEditor::showHelp);
    connect(OkButton, &QPushButton::clicked, this, &CheckListEditor::BtnOkClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

int CheckListEditor::SaveTypeIndex() const {
    return m_saveTypeButtons->checkedId();
}

// button() gives null for an unknown index, and the present choice then stays.
void CheckListEditor::SetSaveTypeIndex(int index) {
    if (auto *button = m_saveTypeButtons->button(index))
        button->setChecked(true);
}

void CheckListEditor::setUp() {
    std::vector<std::string> urls;
    CheckListTable(m_database.Connection()).Urls(urls);
    IdsEdit->setPlainText(linesText(urls));
}

void CheckListEditor::runFileOpen() {
    const QString fileName = m_dialogs.OpenFileName(this, textFileDialog());
    // An empty name is taken as a cancelled dialog: nothing is read and no message appears.
    if (!fileName.isEmpty())
        ActionFileOpenAccept(fileName);
}

void CheckListEditor::runFileSaveAs() {
    const QString fileName = m_dialogs.SaveFileName(this, textFileDialog());
    if (!fileName.isEmpty())
        ActionFileSaveAsAccept(fileName);
}

void CheckListEditor::ActionFileOpenAccept(const QString &fileName) {
    // Filled inside the command and shown only after it succeeded, so a file that cannot be read
    // leaves the typed text as it was.
    QString text;
    const bool read =
        RunCommand(m_dialogs, this, [&] { text = linesText(LoadCheckListFile(ToPath(fileName))); });
    if (!read)
        return;
    IdsEdit->setPlainText(text);
    m_dialogs.Information(this, QStringLiteral("ファイルを読み込みました。"));
}

void CheckListEditor::ActionFileSaveAsAccept(const QString &fileName) {
    // The registered list, not the text being edited.
    const bool saved = RunCommand(m_dialogs, this, [&] {
        // Read inside the command, so a failing database is handled like a failing file, and no
        // success message follows.
        std::vector<std::string> urls;
        CheckListTable(m_database.Connection()).Urls(urls);
        SaveCheckListFile(ToPath(fileName), urls);
    });
    if (saved)
        m_dialogs.Information(this, QStringLiteral("ファイルに保存しました。"));
}

// An empty list is allowed: BtnOkClick then falls back to StoreHost().
void CheckListEditor::SetStoreHosts(std::vector<std::string> hosts) {
    m_storeHosts = std::move(hosts);
}

void CheckListEditor::BtnOkClick() {
    // On a failure the window stays open with its text and choice.
    setResult(QDialog::Rejected);
    // Declared outside the command because StoreIdsOfUrls fills it and the warning after storing
    // needs it.
    std::vector<RefusedCheckListLine> refused;
    const bool stored = RunCommand(m_dialogs, this, [this, &refused] {
        // A store's address, as the CSV's first column has it, marks that store.
        const std::vector<std::string> hosts =
            m_storeHosts.empty() ? std::vector<std::string>{StoreHost()} : m_storeHosts;
        const std::string text = StoreIdsOfUrls(ToUtf8(IdsEdit->toPlainText()), hosts, refused);
        if (SaveTypeIndex() == 0) {
            // Straight from the text: a long list is not copied line by line first.
            ReplaceCheckListWithEntries(m_database, text);
            // Leaves the lambda only; the warning about refused lines and accept() below still
            // follow.
            return;
        }
        const std::vector<std::string> entries = CheckListEntries(text);
        CheckListTable(m_database.Connection()).Add(entries);
    });
    if (!stored)
        return;
    // Refused lines do not hold up the storing: the warning comes after it, and accept() then
    // closes the window, replacing the Rejected result set at the start.
    if (!refused.empty())
        m_dialogs.Warning(this, RefusedCheckListLinesMessage(refused));
    accept();
}

void CheckListEditor::showHelp() {
    m_desktop.ShowHelp(this, m_helpFile, HelpContext);
}

} // namespace kestrel
