#pragma once
// Windows only: the window's real system menu gets the three extra entries.
#include <QByteArray>
#include <QWidget>

namespace kestrel {

// Appends a separator and the entries 201, 202 and 203 to the window's system menu.
void AppendSystemMenuEntries(WId window);

// The entry's id when the native message is a system command for one of the
// three entries; 0 otherwise.
int SystemCommandId(const QByteArray &eventType, void *message);

} // namespace kestrel
