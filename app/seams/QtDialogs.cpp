/*
 * Puts the program's questions into modal Qt boxes and file dialogs, and turns Qt's results into
 * the plain values of IDialogs. Both file dialogs go through runFileDialog, which keeps the
 * default suffix in step with the chosen filter. Each call blocks until the user answers, so the
 * dialogs can live on the stack.
 */
#include "app/seams/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace kestrel {
namespace {

QString title() {
    return QApplication::applicationName();
}

// The extension of a filter entry with one plain pattern ("Name(*.EXT)"), else empty.
QString suffixOfFilter(const QString &filter) {
    // In "CSV(*.CSV)" the match is at 3 and the size is 10, so mid(6, 3) gives "CSV". "All(*.*)"
    // and "Text(*.TXT *.CSV)" are turned down as not plain.
    const qsizetype open = filter.lastIndexOf(QStringLiteral("(*."));
    if (open < 0 || !filter.endsWith(QLatin1Char(')')))
        return {};
    const QString suffix = filter.mid(open + 3, filter.size() - open - 4);
    const bool plain = !suffix.isEmpty() && !suffix.contains(QLatin1Char('*')) &&
                       !suffix.contains(QLatin1Char(' ')) && !suffix.contains(QLatin1Char(';'));
    return plain ? suffix : QString();
}

QString runFileDialog(QWidget *parent, const FileDialogOptions &options,
                      QFileDialog::AcceptMode mode, QString *chosenFilter = nullptr) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    // An open dialog that does not insist on an existing name: a missing file
    // is reported by the load itself.
    dialog.setFileMode(QFileDialog::AnyFile);
    // The filters must be in place before selectNameFilter below can pick one of them.
    dialog.setNameFilters(options.filters);
    dialog.setDefaultSuffix(options.defaultSuffix);
    // A typed name without an extension gets the one of the file type chosen.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString &filter) {
        const QString suffix = suffixOfFilter(filter);
        // A filter without a single plain extension goes back to the caller's suffix, so that of
        // the filter chosen before does not linger. The captured references stay valid because
        // exec() returns before they go out of scope.
        dialog.setDefaultSuffix(suffix.isEmpty() ? options.defaultSuffix : suffix);
    });
    if (!options.promptOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (!options.selectedFilter.isEmpty()) {
        dialog.selectNameFilter(options.selectedFilter);
        // filterSelected reports the user's choice, so the suffix of a filter preselected in code
        // is set by hand.
        const QString suffix = suffixOfFilter(options.selectedFilter);
        if (!suffix.isEmpty())
            dialog.setDefaultSuffix(suffix);
    }
    if (!options.fileName.isEmpty())
        dialog.selectFile(options.fileName);
    // Cancelling returns before chosenFilter is written, so the caller's variable keeps its old
    // value.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    if (chosenFilter != nullptr)
        *chosenFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().constFirst();
}

} // namespace

void QtDialogs::Information(QWidget *parent, const QString &text) {
    QMessageBox::information(parent, title(), text, QMessageBox::Ok);
}

void QtDialogs::Warning(QWidget *parent, const QString &text) {
    QMessageBox::warning(parent, title(), text, QMessageBox::Ok);
}

void QtDialogs::Error(QWidget *parent, const QString &text) {
    QMessageBox::critical(parent, title(), text, QMessageBox::Ok);
}

IDialogs::Answer QtDialogs::Confirm(QWidget *parent, const QString &text) {
    const auto button = QMessageBox::question(
        parent, title(), text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
        QMessageBox::Yes);
    // Yes is the default button; closing the box counts as Cancel, so it is never taken for a No.
    if (button == QMessageBox::Yes)
        return Answer::Yes;
    return button == QMessageBox::No ? Answer::No : Answer::Cancel;
}

int QtDialogs::Choose(QWidget *parent, Icon icon, const QString &text, const QStringList &buttons,
                      int escapeButton) {
    QMessageBox box(parent);
    box.setWindowTitle(title());
    box.setText(text);
    box.setIcon(icon == Icon::Information ? QMessageBox::Information
                : icon == Icon::Warning   ? QMessageBox::Warning
                                          : QMessageBox::Question);
    // Kept in the order of buttons, so that a position here is the index the caller gets back.
    QList<QAbstractButton *> made;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const auto role = i == escapeButton ? QMessageBox::RejectRole : QMessageBox::ActionRole;
        made << box.addButton(buttons[i], role);
    }
    if (!made.isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton *>(made.constFirst()));
    // An index outside the list, such as -1, names no button; Qt then decides by itself whether
    // Escape closes the box.
    if (escapeButton >= 0 && escapeButton < made.size())
        box.setEscapeButton(made[escapeButton]);
    // Centred on the window even where no window manager places it.
    if (parent != nullptr && parent->isVisible()) {
        // The box has its final size only after this, and the move needs it. With the window's
        // centre at (500, 400) and a box of 300 by 100, whose centre is (149, 49), the corner goes
        // to (351, 351).
        box.adjustSize();
        const QWidget *window = parent->window();
        box.move(window->frameGeometry().center() - box.rect().center());
    }
    box.exec();
    // clickedButton() is null or not in the list when none of these was pressed; indexOf then
    // gives -1 and the caller gets escapeButton.
    const qsizetype pressed = made.indexOf(box.clickedButton());
    return pressed >= 0 ? static_cast<int>(pressed) : escapeButton;
}

QString QtDialogs::SaveFileName(QWidget *parent, const FileDialogOptions &options,
                                QString *chosenFilter) {
    return runFileDialog(parent, options, QFileDialog::AcceptSave, chosenFilter);
}

QString QtDialogs::OpenFileName(QWidget *parent, const FileDialogOptions &options) {
    return runFileDialog(parent, options, QFileDialog::AcceptOpen);
}

} // namespace kestrel
