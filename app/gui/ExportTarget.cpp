/*
 * Settles the name and format of an export, and the name and folder offered the first time. The
 * type chosen in the dialog outranks the extension typed; the extension decides only when neither
 * known type was chosen.
 */
#include "app/gui/ExportTarget.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kestrel {
namespace {

bool hasSuffix(const QString &fileName, const QString &suffix) {
    return QFileInfo(fileName).suffix().compare(suffix, Qt::CaseInsensitive) == 0;
}

QString withSuffix(const QString &fileName, const QString &from, const QString &to) {
    // Only the suffix named by from is replaced: from csv to xlsx, "a.CSV" becomes "a.xlsx", but
    // "a.txt" becomes "a.txt.xlsx".
    if (hasSuffix(fileName, from))
        return fileName.left(fileName.size() - from.size()) + to;
    return fileName + QLatin1Char('.') + to;
}

} // namespace

ExportTarget ExportTargetFor(const QString &fileName, const QString &chosenFilter,
                             const QString &workbookFilter, const QString &csvFilter) {
    const QString csv = QStringLiteral("CSV"), xlsx = QStringLiteral("xlsx");
    if (chosenFilter == workbookFilter)
        return {hasSuffix(fileName, xlsx) ? fileName : withSuffix(fileName, csv, xlsx),
                ExportFormat::Workbook};
    if (chosenFilter == csvFilter)
        // Any other extension stays, as a CSV may be named ".txt".
        return {hasSuffix(fileName, xlsx) ? withSuffix(fileName, xlsx, csv) : fileName,
                ExportFormat::Csv};
    // The name stays as typed, so "a.txt" is written as CSV under that name.
    return {fileName, hasSuffix(fileName, xlsx) ? ExportFormat::Workbook : ExportFormat::Csv};
}

QString DatedExportName(const QString &date, ExportFormat format) {
    return QStringLiteral("店舗一覧_") + date +
           (format == ExportFormat::Workbook ? QStringLiteral(".xlsx") : QStringLiteral(".csv"));
}

QString FirstExportFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The reported location may not exist as a folder, hence the fallback to home.
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

} // namespace kestrel
