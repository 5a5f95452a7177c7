/*
 * Saves the stores of chosen sub-categories as CSV or as an Excel workbook and tells the user what
 * was written. ExportTicked turns away calls that cannot be served; ExportStores then asks for the
 * file, fits its name to the type, has saveExport write it and emits exported() only once that has
 * succeeded. m_saveDialog carries the last name and type from one export to the next, while the
 * settings carry them, the folder and the two options across starts. Without settings the session
 * still works, from defaults.
 */
#include "app/gui/ExportPart.h"

#include "app/gui/ExportTarget.h"
#include "app/gui/WindowSession.h"
#include "app/seams/Desktop.h"
#include "app/seams/ErrorDisplay.h"
#include "app/seams/QtText.h"
#include "export/CsvExporter.h"
#include "export/XlsxExporter.h"
#include "store/Database.h"
#include "store/StoreCounts.h"
#include "store/StoreTable.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>
#include <QWidget>

#include <set>

namespace kestrel {

ExportPart::ExportPart(const WindowSession &session, const QAction &changeColumns,
                       IDialogs &dialogs, IDesktop &desktop, QWidget *window)
    : m_session(session), m_changeColumns(changeColumns), m_dialogs(dialogs), m_desktop(desktop),
      m_window(window) {
    m_saveDialog.filters = {CsvFilter(), XlsxFilter(), QStringLiteral("すべてのファイル(*.*)")};
    // One suffix serves all three types: when the workbook type is chosen, ExportTargetFor turns
    // .CSV into .xlsx.
    m_saveDialog.defaultSuffix = QStringLiteral("CSV");
    m_saveDialog.promptOverwrite = true;
    // Off by default, so the CSV stays byte for byte what it was.
    m_actionFormulaGuard =
        checkableOption(QStringLiteral("CSV で数式に見えるセルの先頭に ' を付ける"),
                        "ActionFormulaGuard", QStringLiteral("export/csvFormulaGuard"));
    // Off by default, so the export keeps one row per listing.
    m_actionMergeDuplicates =
        checkableOption(QStringLiteral("重複をまとめる"), "ActionMergeDuplicates",
                        QStringLiteral("export/mergeDuplicates"));
}

QAction *ExportPart::checkableOption(const QString &text, const char *objectName,
                                     const QString &key) {
    auto *action = new QAction(text, m_window);
    action->setObjectName(QLatin1String(objectName));
    action->setCheckable(true);
    // triggered comes from the user's click and not from setChecked, so LoadSettings can set the
    // ticks without writing them straight back.
    connect(action, &QAction::triggered, this, [this, key](bool on) {
        if (const auto kept = m_session.Settings())
            kept->setValue(key, on);
    });
    return action;
}

void ExportPart::LoadSettings() {
    if (const auto kept = m_session.Settings()) {
        m_saveDialog.selectedFilter = kept->value(QStringLiteral("export/filter")).toString();
        m_actionMergeDuplicates->setChecked(
            kept->value(QStringLiteral("export/mergeDuplicates"), false).toBool());
        m_actionFormulaGuard->setChecked(
            kept->value(QStringLiteral("export/csvFormulaGuard"), false).toBool());
    }
}

void ExportPart::ExportTicked(const std::vector<std::int32_t> &ids, bool running) {
    // Tested before the run, so a user with nothing ticked gets the notice even while a run goes;
    // a running collection or a missing database ends the command silently.
    if (ids.empty()) {
        m_dialogs.Information(
            m_window, QStringLiteral("保存するストア情報のカテゴリーにチェックを入れてください。"));
        return;
    }
    if (running || !m_session.Db)
        return;
    ExportStores(ids);
}

// False stands alike for a cancelled dialog, a refused replacement and a failed write. In each
// case exported() has not been emitted.
bool ExportPart::ExportStores(const std::vector<std::int32_t> &ids) {
    QString filter;
    // A copy, so the offered name does not stick when the dialog is cancelled; the next call works
    // it out afresh from the settings and the current date.
    FileDialogOptions options = m_saveDialog;
    if (options.fileName.isEmpty())
        options.fileName = offeredExportName();
    const QString chosen = m_dialogs.SaveFileName(m_window, options, &filter);
    if (chosen.isEmpty())
        return false;
    // With the workbook type, a typed "shops.csv" becomes "shops.xlsx". The dialog could only ask
    // about replacing "shops.csv", so an existing "shops.xlsx" needs the question below.
    const ExportTarget target = ExportTargetFor(chosen, filter, XlsxFilter(), CsvFilter());
    // The dialog asked about the name typed, not about the one made to match the type.
    if (target.fileName != chosen && QFileInfo::exists(target.fileName) &&
        m_dialogs.Confirm(m_window, QStringLiteral("%1 は既にあります。\n置き換えますか？")
                                        .arg(QDir::toNativeSeparators(target.fileName))) !=
            IDialogs::Answer::Yes)
        return false;
    // The next export offers the same name and the same file type.
    m_saveDialog.fileName = target.fileName;
    m_saveDialog.selectedFilter = filter;
    // Done before the write, so after a failure the next attempt offers the same place and type
    // again.
    rememberExport(target.fileName, filter);
    QString text;
    try {
        text = saveExport(target, ids);
    } catch (...) {
        // The file that was there stays as it was (or absent).
        m_dialogs.Error(m_window,
                        QStringLiteral("保存できませんでした。\n%1\n\n%2")
                            .arg(QDir::toNativeSeparators(target.fileName), CurrentFailureText()));
        return false;
    }
    // Comes before the notice, so listeners learn of the export without waiting for the user to
    // close the box.
    emit exported(ids);
    const int pressed =
        m_dialogs.Choose(m_window, IDialogs::Icon::Information, text,
                         {QStringLiteral("OK"), QStringLiteral("フォルダーを開く")}, 0);
    // The value is an index into the two buttons, 1 being the folder one. A folder that does not
    // open brings only a warning; the file is written, so the result stays true.
    if (pressed == 1) {
        const QString folder = QFileInfo(target.fileName).absolutePath();
        if (!m_desktop.OpenUrl(QUrl::fromLocalFile(folder)))
            m_dialogs.Warning(
                m_window, QStringLiteral("フォルダーを開くプログラムが見つかりませんでした。\n%1")
                              .arg(QDir::toNativeSeparators(folder)));
    }
    return true;
}

// Exceptions from the exporters pass through to ExportStores, which shows them. The notice is
// built from the exporters' own counts, so it tells what was really written and not what was asked
// for.
QString ExportPart::saveExport(const ExportTarget &target, const std::vector<std::int32_t> &ids) {
    QString text;
    std::size_t rows = 0;
    const bool merged = m_actionMergeDuplicates->isChecked();
    ExportChanges changes;
    // The ticked command is not enough by itself; without an open list the change columns are left
    // out.
    changes.Columns = m_session.ListOpen() && m_changeColumns.isChecked();
    if (target.format == ExportFormat::Workbook) {
        XlsxExporter workbook;
        workbook.SetMergeDuplicates(merged);
        workbook.SetChanges(changes);
        const XlsxExportResult result = workbook.Save(ToUtf8(target.fileName), ids, *m_session.Db);
        text = QStringLiteral("Excel ブックを保存しました");
        rows = result.StoreRows;
        text += savedDetails(target.fileName, result.StoreRows);
        if (result.CutCells > 0)
            text += QStringLiteral("\n\n%1 個のセルは Excel の上限の 32,767 文字で切り詰めました。")
                        .arg(result.CutCells);
    } else {
        // A failed export leaves the file that was there as it was.
        CsvExporter exporter;
        // Kept for the notice below, which warns of formula-like cells only when the file was
        // written without the guard.
        const bool guarded = m_actionFormulaGuard->isChecked();
        exporter.SetFormulaGuard(guarded);
        exporter.SetMergeDuplicates(merged);
        exporter.SetChanges(changes);
        const CsvExportResult result =
            exporter.SaveReplacing(ToUtf8(target.fileName), ids, *m_session.Db);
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

QString ExportPart::mergedDetails(const std::vector<std::int32_t> &ids, std::size_t rows) const {
    // The rows without merging: one per listing of a store under a sub-category.
    std::int64_t listings = 0;
    // A set, so an id given twice has its listings counted once.
    const std::set<std::int32_t> chosen(ids.begin(), ids.end());
    for (const SubCategoryCount &count :
         StoreTable(m_session.Db->Connection()).CountBySubCategory())
        if (chosen.count(count.SubCategoryId) != 0)
            listings += count.StoreCount;
    // Two sub-categories with 40 and 25 listings that share 5 stores give 65 listings; if 60 rows
    // were written, the notice says 5 were merged out of 65. Equal numbers mean nothing was
    // merged, and the <= also keeps a negative count out of the text.
    if (listings <= static_cast<std::int64_t>(rows))
        return QStringLiteral("\n\n重複をまとめる：まとめた行はありません。");
    return QStringLiteral(
               "\n\n重複をまとめる：複数のカテゴリーにあるストアの重複 %1 行をまとめました"
               "（まとめる前は %2 行）。")
        .arg(listings - static_cast<std::int64_t>(rows))
        .arg(listings);
}

QString ExportPart::savedDetails(const QString &fileName, std::size_t rows) {
    return QStringLiteral("\n\n保存先：%1\n行数：%2 行（見出しを除く）")
        .arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()))
        .arg(rows);
}

QString ExportPart::offeredExportName() const {
    const auto kept = m_session.Settings();
    // Without settings each value is empty, which leads to a dated CSV name in the first export
    // folder.
    const auto value = [&kept](const char *key) {
        return kept ? kept->value(QLatin1String(key)).toString() : QString();
    };
    const QString folder = value("export/folder");
    const QString filter = value("export/filter");
    // The last name used; a name with a folder in it is no name (a hand-edited file).
    QString name = value("export/fileName");
    // QDir::filePath returns an absolute name as it is, so a name with a path in it would override
    // the remembered folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name == QStringLiteral(".") || name == QStringLiteral(".."))
        name = DatedExportName(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")),
                               filter == XlsxFilter() ? ExportFormat::Workbook : ExportFormat::Csv);
    return QDir(folder.isEmpty() ? FirstExportFolder() : folder).filePath(name);
}

// Folder and name are stored apart, so offeredExportName can replace either one with its default
// and keep the other.
void ExportPart::rememberExport(const QString &fileName, const QString &filter) {
    if (const auto kept = m_session.Settings()) {
        kept->setValue(QStringLiteral("export/folder"), QFileInfo(fileName).absolutePath());
        kept->setValue(QStringLiteral("export/fileName"), QFileInfo(fileName).fileName());
        kept->setValue(QStringLiteral("export/filter"), filter);
    }
}

} // namespace kestrel
