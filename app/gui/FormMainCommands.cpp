// The main window's commands: ticks, export, check list, help, clearing the
// database and the window menu's entries.
#include "app/gui/UnitFormMain.h"

#include "app/gui/UnitFormAboutBox.h"
#include "app/seams/CheckListEditing.h"
#include "app/seams/Desktop.h"
#include "app/seams/Dialogs.h"
#include "app/seams/ErrorDisplay.h"
#include "app/seams/QtText.h"
#include "export/CsvExporter.h"
#include "export/XlsxExporter.h"
#include "store/UnitDM.h"

#include <QCoreApplication>
#include <QListWidget>

namespace kestrel {
namespace {

void setAllTicks(QListWidget *list, Qt::CheckState state) {
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(state);
}

} // namespace

void TFormMain::ActionCategorySelectAllExecute() {
    setAllTicks(m_ui.CheckListBoxCategory, Qt::Checked);
}

void TFormMain::ActionCategorySelectNonExecute() {
    setAllTicks(m_ui.CheckListBoxCategory, Qt::Unchecked);
}

// Handles both file types: the ticked ids are read once, the dialog gives the name and the type,
// and the type decides which exporter gets the ids. With nothing ticked the message appears even
// during a run; with ticks, a run or a missing data module ends the command silently.
void TFormMain::ActionExportCsvExecute() {
    const TIntegerDynArray ids = GetCheckedSubCategoryIds();
    if (ids.empty()) {
        m_dialogs.Information(
            this, QStringLiteral("保存するストア情報のカテゴリーにチェックを入れてください。"));
        return;
    }
    if (IsRunning() || !m_dm)
        return;
    QString filter;
    const QString fileName = m_dialogs.SaveFileName(this, SaveDialogCsv, &filter);
    if (fileName.isEmpty())
        return;
    // The next export offers the same name and the same file type.
    SaveDialogCsv.fileName = fileName;
    // Both fields are kept before the file is written, so a failed export still offers them again.
    SaveDialogCsv.selectedFilter = filter;
    if (filter == XlsxFilter()) {
        exportWorkbook(fileName, ids);
        return;
    }
    // A failed export leaves the file that was there as it was.
    TCsvExporter exporter;
    // The success message below is reached only when this call returns normally.
    exporter.SaveReplacing(ToUtf8(fileName), ids, m_dm->Session().Query());
    m_dialogs.Information(this, QStringLiteral("CSVファイルを保存しました"));
}

void TFormMain::exportWorkbook(const QString &fileName, const TIntegerDynArray &ids) {
    TXlsxExportResult result;
    { result = TXlsxExporter().Save(ToUtf8(fileName), ids, m_dm->Session().Query()); }
    QString text = QStringLiteral("Excel ブックを保存しました");
    // The extra paragraph appears only when something was shortened: with CutCells at 3 it speaks
    // of 3 cells, with 0 the text stays one line.
    if (result.CutCells > 0)
        text += QStringLiteral("\n\n%1 個のセルは Excel の上限の 32,767 文字で切り詰めました。")
                    .arg(result.CutCells);
    m_dialogs.Information(this, text);
}

void TFormMain::ActionEditCheckListExecute() {
    if (!m_dm)
        return;
    ExecCheckListEditor(*m_dm, m_dialogs, m_desktop, m_helpFile, this);
    // The click handler is called by hand, however the editor was left, because the editor works
    // on the same data module that the window shows.
    CheckListBoxCategoryClick();
}

void TFormMain::ActionHelpShowExecute() {
    m_desktop.ShowHelp(this, m_helpFile, 0);
}

void TFormMain::ActionDatabaseClearExecute() {
    const QString question =
        QStringLiteral("データベースをクリアします。\n"
                       "必要であればチェックリストをファイルに保存してください。\n"
                       "\n"
                       "データベースをクリアしてもよろしいですか？");
    if (m_dialogs.Confirm(this, question) != IDialogs::Answer::Yes)
        return;
    if (!m_dm)
        return;
    if (IsRunning()) {
        // The file is never deleted under a running worker: cleared once it has ended.
        m_clearRequested = true;
        // The request flag is set before the stop is asked for, so it is already there when the
        // run ends.
        requestStop();
        return;
    }
    clearDatabase();
}

// The request is dropped first, so a deletion that fails does not stay pending and start again
// later.
void TFormMain::clearDatabase() {
    m_clearRequested = false;
    const bool deleted = RunCommand(m_dialogs, this, [this] { m_dm->DeleteDatabase(); });
    if (!deleted) {
        // Without a deletion there is no restart, but a close that was already asked for is still
        // carried out.
        if (m_closeRequested)
            close();
        return;
    }
    m_dialogs.Information(
        this, QStringLiteral("データベースをクリアしました。\nアプリケーションを再起動します。"));
    // The new instance is started before this window closes, while the application object can
    // still tell its path.
    m_desktop.StartDetached(QCoreApplication::applicationFilePath());
    close();
}

// The ids are the ones SetupUi stores as data in the window menu's entries; an unknown id does
// nothing.
void TFormMain::HandleSystemCommand(int id) {
    switch (id) {
    case SystemCommandAbout: {
        TFormAboutBox box(m_desktop, this);
        box.exec();
        break;
    }
    case SystemCommandHelp:
        ActionHelpShowExecute();
        break;
    case SystemCommandClear:
        RunCommand(m_dialogs, this, [this] { ActionDatabaseClearExecute(); });
        break;
    default:
        break;
    }
}

} // namespace kestrel
