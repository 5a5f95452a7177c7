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

class Error;

// What the window tells of the core's failure, in Japanese: the texts of
// FailureText, the store database's failures told as such.
QString ErrorText(const Error &error);

// What the window tells of the exception being handled: a Japanese line that
// says what failed, then the engine's own message as the standard error display
// writes it; a message that is Japanese already is that display's text alone.
QString CurrentFailureText();
// The same for a message and what kind of failure it was; database: the store
// database's engine raised it.
QString FailureText(const QString &message, bool database);

// Shows an error the way a command that does not catch it ends: one error box.
void ShowError(IDialogs &dialogs, QWidget *parent, const QString &message);
// The error box with CurrentFailureText().
void ShowCurrentFailure(IDialogs &dialogs, QWidget *parent);

// Runs a command; an exception ends it and is shown in the error box.
// Returns whether the command ran to its end. No exception leaves a slot.
template <class Command> bool RunCommand(IDialogs &dialogs, QWidget *parent, Command &&command) {
    try {
        std::forward<Command>(command)();
        return true;
    } catch (...) {
        ShowCurrentFailure(dialogs, parent);
        return false;
    }
}

} // namespace kestrel
