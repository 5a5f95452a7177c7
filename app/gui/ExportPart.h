#pragma once
#include "app/seams/Dialogs.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace kestrel {

class IDesktop;
struct ExportTarget;
struct WindowSession;

// Saving stores: the save dialog (CSV or an Excel workbook), the file, the
// notice of what was written, and the export's options.
class ExportPart : public QObject {
    Q_OBJECT
public:
    // changeColumns: the list command that adds the history's columns to an export.
    ExportPart(const WindowSession &session, const QAction &changeColumns, IDialogs &dialogs,
               IDesktop &desktop, QWidget *window);

    // The export's options, off by default so that an export stays byte for byte what it was.
    QAction *ActionFormulaGuard() const { return m_actionFormulaGuard; }
    QAction *ActionMergeDuplicates() const { return m_actionMergeDuplicates; }
    // The remembered file type and options, once the session is open.
    void LoadSettings();

    // The tool bar's command: the ticked sub-categories, asked for when none is.
    void ExportTicked(const std::vector<std::int32_t> &ids, bool running);
    // The export dialog and the file; true when a file was written.
    bool ExportStores(const std::vector<std::int32_t> &ids);

    // The export's save dialog; it offers the file chosen at the previous export.
    const FileDialogOptions &SaveDialogCsvOptions() const { return m_saveDialog; }
    // The export dialog's second file type: the same stores as an Excel workbook.
    static QString XlsxFilter() { return QStringLiteral("Excel ブック (*.xlsx)"); }
    static QString CsvFilter() { return QStringLiteral("CSVファイル(*.CSV)"); }

signals:
    // The sub-categories' stores were written to a file.
    void exported(const std::vector<std::int32_t> &ids);

private:
    // Writes the export; the notice that tells what was written. Throws as the exporters.
    QString saveExport(const ExportTarget &target, const std::vector<std::int32_t> &ids);
    static QString savedDetails(const QString &fileName, std::size_t rows);
    // What merging the duplicates did to the rows, for the save notice.
    QString mergedDetails(const std::vector<std::int32_t> &ids, std::size_t rows) const;
    // The folder and file name of the last export (remembered across starts); a
    // dated name of the last type when none was used yet.
    QString offeredExportName() const;
    void rememberExport(const QString &fileName, const QString &filter);
    QAction *checkableOption(const QString &text, const char *objectName, const QString &key);

    const WindowSession &m_session;
    const QAction &m_changeColumns;
    IDialogs &m_dialogs;
    IDesktop &m_desktop;
    QWidget *m_window;
    FileDialogOptions m_saveDialog;
    QAction *m_actionFormulaGuard;
    QAction *m_actionMergeDuplicates;
};

} // namespace kestrel
