#include "app/seams/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace kestrel {
namespace {

QString title() {
    return QApplication::applicationName();
}

QString runFileDialog(QWidget *parent, const TFileDialogOptions &options,
                      QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    // An open dialog that does not insist on an existing name: a missing file
    // is reported by the load itself.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(options.filters);
    dialog.setDefaultSuffix(options.defaultSuffix);
    if (!options.promptOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (!options.fileName.isEmpty())
        dialog.selectFile(options.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

void TQtDialogs::Information(QWidget *parent, const QString &text) {
    QMessageBox::information(parent, title(), text, QMessageBox::Ok);
}

void TQtDialogs::Warning(QWidget *parent, const QString &text) {
    QMessageBox::warning(parent, title(), text, QMessageBox::Ok);
}

void TQtDialogs::Error(QWidget *parent, const QString &text) {
    QMessageBox::critical(parent, title(), text, QMessageBox::Ok);
}

IDialogs::Answer TQtDialogs::Confirm(QWidget *parent, const QString &text) {
    const auto button = QMessageBox::question(
        parent, title(), text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
        QMessageBox::Yes);
    if (button == QMessageBox::Yes)
        return Answer::Yes;
    return button == QMessageBox::No ? Answer::No : Answer::Cancel;
}

QString TQtDialogs::SaveFileName(QWidget *parent, const TFileDialogOptions &options) {
    return runFileDialog(parent, options, QFileDialog::AcceptSave);
}

QString TQtDialogs::OpenFileName(QWidget *parent, const TFileDialogOptions &options) {
    return runFileDialog(parent, options, QFileDialog::AcceptOpen);
}

} // namespace kestrel
