// The main window's commands: ticks, export, check list, help, clearing the
// database and the window menu's entries.
#include "app/gui/UnitFormMain.h"

#include "app/gui/Desktop.h"
#include "app/gui/Dialogs.h"
#include "app/gui/ErrorDisplay.h"
#include "app/gui/QtText.h"
#include "app/gui/UnitFormAboutBox.h"
#include "export/CsvExporter.h"
#include "export/XlsxExporter.h"
#include "export/window/UnitFormCheckList.h"
#include "store/UnitDM.h"

#include <QCoreApplication>
#include <QListWidget>

#include <mutex>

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
    SaveDialogCsv.selectedFilter = filter;
    if (filter == XlsxFilter()) {
        exportWorkbook(fileName, ids);
        return;
    }
    {
        std::lock_guard lock(m_dm->SessionMutex());
        TCsvExporter exporter;
        exporter.Save(ToUtf8(fileName), ids, m_dm->Query());
    }
    m_dialogs.Information(this, QStringLiteral("CSVファイルを保存しました"));
}

void TFormMain::exportWorkbook(const QString &fileName, const TIntegerDynArray &ids) {
    TXlsxExportResult result;
    {
        std::lock_guard lock(m_dm->SessionMutex());
        result = TXlsxExporter().Save(ToUtf8(fileName), ids, m_dm->Query());
    }
    QString text = QStringLiteral("Excel ブックを保存しました");
    if (result.CutCells > 0)
        text += QStringLiteral("\n\n%1 個のセルは Excel の上限の 32,767 文字で切り詰めました。")
                    .arg(result.CutCells);
    m_dialogs.Information(this, text);
}

void TFormMain::ActionEditCheckListExecute() {
    if (!m_dm)
        return;
    {
        TFormCheckList editor(*m_dm, m_dialogs, m_desktop, m_helpFile, this);
        editor.exec();
    }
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
    // The file is never deleted under a running worker: stop it and wait.
    stopRunAndWait();
    const bool deleted = RunCommand(m_dialogs, this, [this] { m_dm->DeleteDatabase(); });
    if (!deleted) {
        if (m_closePending)
            close();
        return;
    }
    m_dialogs.Information(
        this, QStringLiteral("データベースをクリアしました。\nアプリケーションを再起動します。"));
    m_desktop.StartDetached(QCoreApplication::applicationFilePath());
    close();
}

void TFormMain::HandleSystemCommand(int id) {
    switch (id) {
    case 201: {
        TFormAboutBox box(m_desktop, this);
        box.exec();
        break;
    }
    case 202:
        ActionHelpShowExecute();
        break;
    case 203:
        RunCommand(m_dialogs, this, [this] { ActionDatabaseClearExecute(); });
        break;
    default:
        break;
    }
}

} // namespace kestrel
