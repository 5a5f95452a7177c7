#pragma once
#include <QString>

#include <exception>
#include <utility>

class QWidget;

namespace kestrel {

class IDialogs;

// The text of the standard error display: the message, with a full stop
// appended when its last character sorts above ".".
QString DefaultErrorText(const QString &message);

// The message of the exception being handled (UTF-8 from the core).
QString CurrentExceptionMessage();

// Shows an error the way a command that does not catch it ends: one error box.
void ShowError(IDialogs &dialogs, QWidget *parent, const QString &message);

// Runs a command; an exception ends it and is shown in the error box.
// Returns whether the command ran to its end. No exception leaves a slot.
template <class Command> bool RunCommand(IDialogs &dialogs, QWidget *parent, Command &&command) {
    try {
        std::forward<Command>(command)();
        return true;
    } catch (...) {
        ShowError(dialogs, parent, CurrentExceptionMessage());
        return false;
    }
}

} // namespace kestrel
