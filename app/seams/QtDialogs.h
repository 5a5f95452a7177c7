/*
 * Implements IDialogs with Qt's modal dialogs, without keeping state between calls.
 */
#pragma once
#include "app/seams/Dialogs.h"

namespace kestrel {

// Real message boxes and file dialogs.
class QtDialogs final : public IDialogs {
public:
    void Information(QWidget *parent, const QString &text) override;
    void Warning(QWidget *parent, const QString &text) override;
    void Error(QWidget *parent, const QString &text) override;
    Answer Confirm(QWidget *parent, const QString &text) override;
    // With an empty button list or a box closed without a choice the result is escapeButton as
    // passed, so callers should give a value they can tell apart.
    int Choose(QWidget *parent, Icon icon, const QString &text, const QStringList &buttons,
               int escapeButton) override;
    QString SaveFileName(QWidget *parent, const FileDialogOptions &options,
                         QString *chosenFilter = nullptr) override;
    QString OpenFileName(QWidget *parent, const FileDialogOptions &options) override;
};

} // namespace kestrel
