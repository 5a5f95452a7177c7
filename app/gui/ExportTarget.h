#pragma once
#include <QString>

namespace kestrel {

enum class ExportFormat { Csv, Workbook };

struct ExportTarget {
    QString fileName;
    ExportFormat format = ExportFormat::Csv;
};

// What the export dialog's answer writes: the file type chosen decides the
// format ("all files" goes by the extension), and the name's extension is made
// to match it, so a workbook never lands in a ".csv" name nor a CSV in ".xlsx".
ExportTarget ExportTargetFor(const QString &fileName, const QString &chosenFilter,
                             const QString &workbookFilter, const QString &csvFilter);

// The name the dialog offers at a new start: "店舗一覧_YYYYMMDD" with the type's extension.
QString DatedExportName(const QString &date, ExportFormat format);

// Where the first export is offered, before any was saved: the user's documents
// folder, or the home folder without one; never the folder the program was started in.
QString FirstExportFolder();

} // namespace kestrel
