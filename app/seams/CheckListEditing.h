#pragma once
#include <QString>

class QWidget;

namespace kestrel {

class IDesktop;
class IDialogs;
class TDM;

// Opens the check-list editor over the session and waits until it closes. The
// main window reaches the editor only through this; the editor defines it.
void ExecCheckListEditor(TDM &dm, IDialogs &dialogs, IDesktop &desktop, const QString &helpFile,
                         QWidget *owner);

} // namespace kestrel
