#pragma once
#include <QString>
#include <QStringList>

class QWidget;

namespace kestrel {

// A file dialog as the windows ask for it: filter entries "Name(*.EXT)", the
// first one preselected; the default suffix without its dot.
struct FileDialogOptions {
    QStringList filters;
    QString defaultSuffix;
    QString fileName;       // offered when the dialog opens
    QString selectedFilter; // preselected when set, else the first entry
    bool promptOverwrite = false;
};

// The modal questions and notices of the windows. The program shows real
// message boxes and file dialogs; the tests answer through their own copy.
class IDialogs {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~IDialogs() = default;
    virtual void Information(QWidget *parent, const QString &text) = 0;
    virtual void Warning(QWidget *parent, const QString &text) = 0;
    // The standard error display: error icon, OK, the application title as caption.
    virtual void Error(QWidget *parent, const QString &text) = 0;
    virtual Answer Confirm(QWidget *parent, const QString &text) = 0;
    // A box centred on its parent whose buttons say what they do ("保存", "破棄", ...):
    // the index of the button pressed, or escapeButton when the box is closed.
    enum class Icon { Information, Question, Warning };
    virtual int Choose(QWidget *parent, Icon icon, const QString &text, const QStringList &buttons,
                       int escapeButton) = 0;
    // The chosen file, or an empty string when the user cancelled. When
    // chosenFilter is given it receives the filter entry selected at the end.
    virtual QString SaveFileName(QWidget *parent, const FileDialogOptions &options,
                                 QString *chosenFilter = nullptr) = 0;
    virtual QString OpenFileName(QWidget *parent, const FileDialogOptions &options) = 0;
};

} // namespace kestrel
