// What the main window keeps from being lost: stores not exported yet, the
// check list between starts, and the window's settings.
#include "app/gui/MainWindow.h"

#include "app/gui/CheckListUrls.h"
#include "app/gui/ExportTarget.h"
#include "app/seams/Dialogs.h"
#include "app/seams/ErrorDisplay.h"
#include "app/seams/QtText.h"
#include "export/CheckListFile.h"
#include "store/CheckListTable.h"
#include "store/Database.h"
#include "store/StoreCounts.h"
#include "store/StoreTable.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QSplitter>

#include <map>

namespace kestrel {

QString MainWindow::UnsavedQuestion() {
    return QStringLiteral("保存されていないデータがあります。保存しますか？");
}

// True means the caller may go on: nothing was unsaved, the user discarded it, or the export
// succeeded. Only the ids passed in are asked about, so with ids 3, 5 and 8 and unexported 5 and
// 9, the question concerns 5 alone.
bool MainWindow::SaveOrDiscardUnexported(const std::vector<std::int32_t> &ids) {
    std::vector<std::int32_t> unsaved;
    for (const std::int32_t id : ids)
        if (m_unexported.count(id) != 0)
            unsaved.push_back(id);
    if (unsaved.empty() || !m_database)
        return true;
    const int answer = m_dialogs.Choose(
        this, IDialogs::Icon::Question, UnsavedQuestion(),
        {QStringLiteral("保存"), QStringLiteral("破棄"), QStringLiteral("キャンセル")}, 2);
    // Answers are positions in the button list: 0 saves, 1 discards, and everything else counts as
    // cancel. Discarding only forgets the marks; no stores are deleted here.
    if (answer == 1) {
        for (const std::int32_t id : unsaved)
            m_unexported.erase(id);
        return true;
    }
    if (answer != 0)
        return false;
    // Stays false unless exportStores reports success, so an export that did not finish stops the
    // caller just as cancel does.
    bool saved = false;
    RunCommand(m_dialogs, this, [&] { saved = exportStores(unsaved); });
    return saved;
}

void MainWindow::CloseKeepingData() {
    // Must be set before close(), which delivers the close event before it returns.
    m_keepDataOnClose = true;
    close();
}

std::vector<std::int32_t> MainWindow::inListOrder(const std::set<std::int32_t> &ids) const {
    std::vector<std::int32_t> ordered;
    for (const Category &category : m_categories)
        if (ids.count(category.SubCategoryId) != 0)
            ordered.push_back(category.SubCategoryId);
    return ordered;
}

// Null when there is no data folder, so callers must test the result before using it. Each call
// makes a new object on the same file, and QSettings writes its changes out at the latest when it
// is destroyed.
std::unique_ptr<QSettings> MainWindow::settings() const {
    if (m_dataFolder.isEmpty())
        return nullptr;
    return std::make_unique<QSettings>(QDir(m_dataFolder).filePath(QStringLiteral("kestrel.ini")),
                                       QSettings::IniFormat);
}

QString MainWindow::KeptCheckListFile() const {
    if (m_dataFolder.isEmpty())
        return {};
    return QDir(m_dataFolder).filePath(QStringLiteral("checklist.txt"));
}

void MainWindow::loadKeptCheckList() {
    const QString file = KeptCheckListFile();
    // No file is the normal case at a first start, so it passes without a message.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    try {
        // A list edited by hand may hold store addresses, as the editor takes them.
        std::vector<RefusedCheckListLine> refused;
        // The whole file is read and converted before the table is replaced, so a file that cannot
        // be read leaves the check list in the database alone. The database has to be set by the
        // time this runs.
        const std::string text =
            StoreIdsOfUrls(LoadCheckListText(ToPath(file)),
                           CheckListStoreHosts(m_runOptions.ReadingRules()), refused);
        ReplaceCheckListWithEntries(*m_database, text);
        // Refused lines do not stop the load: the accepted entries are in the table already, and
        // the message only names what was left out.
        if (!refused.empty())
            m_dialogs.Warning(this, QStringLiteral("%1\n\n%2")
                                        .arg(QDir::toNativeSeparators(file),
                                             RefusedCheckListLinesMessage(refused)));
    } catch (...) {
        m_dialogs.Warning(
            this, QStringLiteral("保存しておいたチェックリストを読み込めませんでした。\n%1\n\n%2")
                      .arg(QDir::toNativeSeparators(file), CurrentExceptionMessage()));
    }
}

void MainWindow::keepCheckList() {
    const QString file = KeptCheckListFile();
    // A list keeps its own check list, in its file.
    if (file.isEmpty() || !m_database || !m_database->Connected() || !m_listFile.isEmpty())
        return;
    try {
        std::vector<std::string> urls;
        CheckListTable(m_database->Connection()).Urls(urls);
        // Creates the folder when it is missing, as on a first start, and does nothing when it
        // exists.
        QDir().mkpath(m_dataFolder);
        SaveCheckListFile(ToPath(file), urls);
    } catch (...) {
        m_dialogs.Warning(this,
                          QStringLiteral("チェックリストを保存できませんでした。\n%1\n\n%2")
                              .arg(QDir::toNativeSeparators(file), CurrentExceptionMessage()));
    }
}

// No value means the counts could not be read, which callers treat differently from an empty
// result: they then leave the display as it is.
std::optional<std::vector<SubCategoryCount>> MainWindow::storeCounts() {
    if (!m_database || !m_database->Connected())
        return std::nullopt;
    try {
        return StoreTable(m_database->Connection()).CountBySubCategory();
    } catch (const std::exception &) {
        return std::nullopt; // a guide only: what uses the session reports its failure
    }
}

void MainWindow::markStoredSubCategories() {
    const std::optional<std::vector<SubCategoryCount>> counts = storeCounts();
    if (!counts)
        return;
    std::map<std::int32_t, std::int64_t> byId;
    std::int64_t total = 0;
    for (const SubCategoryCount &count : *counts) {
        byId[count.SubCategoryId] = count.StoreCount;
        total += count.StoreCount;
    }
    QListWidget *list = m_ui.CategoryList;
    for (int i = 0; i < list->count() && i < static_cast<int>(m_categories.size()); ++i) {
        const Category &category = m_categories[static_cast<std::size_t>(i)];
        const auto found = m_runPendingIds.count(category.SubCategoryId) != 0
                               ? byId.end()
                               : byId.find(category.SubCategoryId);
        QString line = CategoryLineText(category);
        // A line holding stores says how many, in bold.
        if (found != byId.end())
            line += QStringLiteral("（%1）").arg(found->second);
        QListWidgetItem *item = list->item(i);
        item->setText(line);
        item->setToolTip(line);
        // Starts from the list's own font each time, so a line that no longer has a count loses
        // its bold again.
        QFont font = list->font();
        font.setBold(found != byId.end());
        item->setFont(font);
    }
    m_ui.StoreCountLabel->setText(QStringLiteral("店舗数：%1 件").arg(total));
}

QString MainWindow::offeredExportName() const {
    const auto kept = settings();
    // Without settings each value is empty, which leads to the dated CSV name in the first export
    // folder.
    const auto value = [&kept](const char *key) {
        return kept ? kept->value(QLatin1String(key)).toString() : QString();
    };
    const QString folder = value("export/folder");
    const QString filter = value("export/filter");
    // The last name used; a name with a folder in it is no name (a hand-edited file).
    QString name = value("export/fileName");
    // A separator or a dot name would make filePath point outside the remembered folder, so
    // "a/b.csv" is dropped for the dated name, whose format follows the last filter.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name == QStringLiteral(".") || name == QStringLiteral(".."))
        name = DatedExportName(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")),
                               filter == XlsxFilter() ? ExportFormat::Workbook : ExportFormat::Csv);
    return QDir(folder.isEmpty() ? FirstExportFolder() : folder).filePath(name);
}

void MainWindow::rememberExport(const QString &fileName, const QString &filter) {
    if (const auto kept = settings()) {
        // Folder and name are stored apart, as offeredExportName reads them: "D:/out/shops.csv" is
        // kept as "D:/out" and "shops.csv".
        kept->setValue(QStringLiteral("export/folder"), QFileInfo(fileName).absolutePath());
        kept->setValue(QStringLiteral("export/fileName"), QFileInfo(fileName).fileName());
        kept->setValue(QStringLiteral("export/filter"), filter);
    }
}

void MainWindow::restoreWindowState() {
    const auto kept = settings();
    if (!kept)
        return;
    // An empty value means nothing was kept yet, and the window then stays with its default
    // layout.
    if (const QByteArray geometry = kept->value(QStringLiteral("window/geometry")).toByteArray();
        !geometry.isEmpty())
        restoreGeometry(geometry);
    if (const QByteArray splitter = kept->value(QStringLiteral("window/splitter")).toByteArray();
        !splitter.isEmpty())
        m_ui.MainSplitter->restoreState(splitter);
}

// Ticks are matched by id and not by row, so they survive a change in the order of the lines. Kept
// ids without a line are ignored, and no line is unticked here.
void MainWindow::restoreTicks() {
    const auto kept = settings();
    if (!kept)
        return;
    const QStringList ticked = kept->value(QStringLiteral("categories/ticked")).toStringList();
    QListWidget *list = m_ui.CategoryList;
    for (int i = 0; i < list->count() && i < static_cast<int>(m_categories.size()); ++i) {
        const QString id = QString::number(m_categories[static_cast<std::size_t>(i)].SubCategoryId);
        // Compares whole entries, so a kept "12" does not tick the line with id 1.
        if (ticked.contains(id))
            list->item(i)->setCheckState(Qt::Checked);
    }
}

void MainWindow::keepWindowState() {
    const auto kept = settings();
    if (!kept)
        return;
    kept->setValue(QStringLiteral("window/geometry"), saveGeometry());
    kept->setValue(QStringLiteral("window/splitter"), m_ui.MainSplitter->saveState());
    // Ticks only once the list has been filled, so a failed start forgets none.
    if (m_database) {
        QStringList ticked;
        for (const std::int32_t id : GetCheckedSubCategoryIds())
            ticked << QString::number(id);
        kept->setValue(QStringLiteral("categories/ticked"), ticked);
    }
}

} // namespace kestrel
