// The main window's commands: ticks, export, check list, help, clearing the
// database and the window menu's entries.
#include "app/gui/MainWindow.h"

#include "app/gui/AboutBox.h"
#include "app/gui/CheckListEditor.h"
#include "app/gui/CheckListUrls.h"
#include "app/seams/Desktop.h"
#include "app/seams/Dialogs.h"
#include "app/seams/ErrorDisplay.h"
#include "app/seams/QtText.h"
#include "export/CsvExporter.h"
#include "export/XlsxExporter.h"
#include "store/Database.h"
#include "store/StoreCounts.h"
#include "store/StoreTable.h"

#include "app/gui/CheckListEditor.h"
#include "app/gui/ExportTarget.h"
#include "app/gui/ListFile.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QUrl>

#include <set>

namespace kestrel {
namespace {

void setAllTicks(QListWidget *list, Qt::CheckState state) {
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(state);
}

} // namespace

void MainWindow::ActionCategorySelectAllExecute() {
    setAllTicks(m_ui.CategoryList, Qt::Checked);
}

void MainWindow::ActionCategorySelectNonExecute() {
    setAllTicks(m_ui.CategoryList, Qt::Unchecked);
}

void MainWindow::ActionExportCsvExecute() {
    const std::vector<std::int32_t> ids = GetCheckedSubCategoryIds();
    if (ids.empty()) {
        m_dialogs.Information(
            this, QStringLiteral("保存するストア情報のカテゴリーにチェックを入れてください。"));
        return;
    }
    if (IsRunning() || !m_database)
        return;
    exportStores(ids);
}

bool MainWindow::exportStores(const std::vector<std::int32_t> &ids) {
    QString filter;
    FileDialogOptions options = m_saveDialog;
    if (options.fileName.isEmpty())
        options.fileName = offeredExportName();
    const QString chosen = m_dialogs.SaveFileName(this, options, &filter);
    if (chosen.isEmpty())
        return false;
    const ExportTarget target = ExportTargetFor(chosen, filter, XlsxFilter(), CsvFilter());
    // The dialog asked about the name typed, not about the one made to match the type.
    if (target.fileName != chosen && QFileInfo::exists(target.fileName) &&
        m_dialogs.Confirm(this, QStringLiteral("%1 は既にあります。\n置き換えますか？")
                                    .arg(QDir::toNativeSeparators(target.fileName))) !=
            IDialogs::Answer::Yes)
        return false;
    // The next export offers the same name and the same file type.
    m_saveDialog.fileName = target.fileName;
    m_saveDialog.selectedFilter = filter;
    rememberExport(target.fileName, filter);
    QString text;
    try {
        text = saveExport(target, ids);
    } catch (...) {
        // The file that was there stays as it was (or absent).
        m_dialogs.Error(this,
                        QStringLiteral("保存できませんでした。\n%1\n\n%2")
                            .arg(QDir::toNativeSeparators(target.fileName), CurrentFailureText()));
        return false;
    }
    for (const std::int32_t id : ids)
        m_unexported.erase(id);
    const int pressed =
        m_dialogs.Choose(this, IDialogs::Icon::Information, text,
                         {QStringLiteral("OK"), QStringLiteral("フォルダーを開く")}, 0);
    if (pressed == 1) {
        const QString folder = QFileInfo(target.fileName).absolutePath();
        if (!m_desktop.OpenUrl(QUrl::fromLocalFile(folder)))
            m_dialogs.Warning(
                this, QStringLiteral("フォルダーを開くプログラムが見つかりませんでした。\n%1")
                          .arg(QDir::toNativeSeparators(folder)));
    }
    return true;
}

QString MainWindow::saveExport(const ExportTarget &target, const std::vector<std::int32_t> &ids) {
    QString text;
    std::size_t rows = 0;
    const bool merged = m_actionMergeDuplicates && m_actionMergeDuplicates->isChecked();
    ExportChanges changes;
    changes.Columns = !m_listFile.isEmpty() && m_listCommands->ChangeColumns()->isChecked();
    if (target.format == ExportFormat::Workbook) {
        XlsxExporter workbook;
        workbook.SetMergeDuplicates(merged);
        workbook.SetChanges(changes);
        const XlsxExportResult result = workbook.Save(ToUtf8(target.fileName), ids, *m_database);
        text = QStringLiteral("Excel ブックを保存しました");
        rows = result.StoreRows;
        text += savedDetails(target.fileName, result.StoreRows);
        if (result.CutCells > 0)
            text += QStringLiteral("\n\n%1 個のセルは Excel の上限の 32,767 文字で切り詰めました。")
                        .arg(result.CutCells);
    } else {
        // A failed export leaves the file that was there as it was.
        CsvExporter exporter;
        const bool guarded = m_actionFormulaGuard && m_actionFormulaGuard->isChecked();
        exporter.SetFormulaGuard(guarded);
        exporter.SetMergeDuplicates(merged);
        exporter.SetChanges(changes);
        const CsvExportResult result =
            exporter.SaveReplacing(ToUtf8(target.fileName), ids, *m_database);
        text = QStringLiteral("CSVファイルを保存しました");
        rows = result.StoreRows;
        text += savedDetails(target.fileName, result.StoreRows);
        if (result.ReplacedCharacters > 0)
            text +=
                QStringLiteral("\n\nShift_JIS で表せない %1 文字を「?」に置き換えました。"
                               "すべての文字を残すには「Excel ブック」の種類で保存してください。")
                    .arg(result.ReplacedCharacters);
        // A spreadsheet runs such cells as formulas: say so, and how to avoid it.
        if (!guarded && exporter.FormulaLikeCells() > 0)
            text += QStringLiteral("\n\n%1 個のセルが数式のように始まります（= + - @ など）。"
                                   "Excel で数式として実行されないよう、「収集の設定」メニューの"
                                   "「CSV で数式に見えるセルの先頭に ' を付ける」をオンにするか、"
                                   "「Excel ブック」の種類で保存してください。")
                        .arg(exporter.FormulaLikeCells());
    }
    if (merged)
        text += mergedDetails(ids, rows);
    return text;
}

QString MainWindow::mergedDetails(const std::vector<std::int32_t> &ids, std::size_t rows) const {
    // The rows without merging: one per listing of a store under a sub-category.
    std::int64_t listings = 0;
    const std::set<std::int32_t> chosen(ids.begin(), ids.end());
    for (const SubCategoryCount &count : StoreTable(m_database->Connection()).CountBySubCategory())
        if (chosen.count(count.SubCategoryId) != 0)
            listings += count.StoreCount;
    if (listings <= static_cast<std::int64_t>(rows))
        return QStringLiteral("\n\n重複をまとめる：まとめた行はありません。");
    return QStringLiteral(
               "\n\n重複をまとめる：複数のカテゴリーにあるストアの重複 %1 行をまとめました"
               "（まとめる前は %2 行）。")
        .arg(listings - static_cast<std::int64_t>(rows))
        .arg(listings);
}

QString MainWindow::savedDetails(const QString &fileName, std::size_t rows) {
    return QStringLiteral("\n\n保存先：%1\n行数：%2 行（見出しを除く）")
        .arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()))
        .arg(rows);
}

void MainWindow::ActionEditCheckListExecute() {
    if (!m_database)
        return;
    CheckListEditor editor(*m_database, m_dialogs, m_desktop, m_helpFile, this);
    editor.SetStoreHosts(CheckListStoreHosts(m_runOptions.ReadingRules()));
    editor.exec();
    keepCheckList();
    CheckListBoxCategoryClick();
}

void MainWindow::ActionHelpShowExecute() {
    m_desktop.ShowHelp(this, m_helpFile, 0);
}

void MainWindow::ActionDatabaseClearExecute() {
    const QString question =
        QStringLiteral("データベースをクリアします。\n"
                       "必要であればチェックリストをファイルに保存してください。\n"
                       "\n"
                       "データベースをクリアしてもよろしいですか？");
    if (!m_database)
        return;
    // Stores not exported are asked about instead; the answer is the decision.
    if (!IsRunning() && !m_unexported.empty()) {
        if (!SaveOrDiscardUnexported(inListOrder(m_unexported)))
            return;
    } else if (m_dialogs.Confirm(this, question) != IDialogs::Answer::Yes) {
        return;
    }
    if (IsRunning()) {
        // The file is never deleted under a running worker: cleared once it has ended.
        m_clearRequested = true;
        requestStop();
        return;
    }
    clearDatabase();
}

void MainWindow::clearDatabase() {
    m_clearRequested = false;
    // After a run that the clear waited for: its stores are asked about now.
    if (!SaveOrDiscardUnexported(inListOrder(m_unexported))) {
        m_closeRequested = false;
        return;
    }
    // A list file is the user's: the window lets it go and starts on a new temporary database.
    const bool deleted = RunCommand(m_dialogs, this, [this] {
        if (m_listFile.isEmpty())
            m_database->DeleteDatabase();
        else
            m_database->Close();
    });
    if (!deleted) {
        if (m_closeRequested)
            close();
        return;
    }
    m_dialogs.Information(
        this, QStringLiteral("データベースをクリアしました。\nアプリケーションを再起動します。"));
    m_desktop.StartDetached(QCoreApplication::applicationFilePath());
    close();
}

void MainWindow::HandleSystemCommand(int id) {
    switch (id) {
    case SystemCommandAbout: {
        AboutBox box(m_desktop, this);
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
