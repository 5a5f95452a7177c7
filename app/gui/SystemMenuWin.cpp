/*
 * Adds the application's own entries to a window's system menu on Windows and recognises their
 * commands among the native messages.
 */
#include "app/gui/SystemMenuWin.h"

#include "app/gui/MainWindowUi.h"

#include <windows.h>

namespace kestrel {

void AppendSystemMenuEntries(WId window) {
    // FALSE asks for the window's own copy of the menu, which may be changed; TRUE would reset it
    // to the standard one.
    HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(window), FALSE);
    if (!menu)
        return;
    // Read once, before inserting: with 7 items the separator goes to position 7 and the entries
    // to 8, 9 and 10.
    const int n = GetMenuItemCount(menu);
    InsertMenuW(menu, n, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    InsertMenuW(menu, n + 1, MF_BYPOSITION | MF_STRING, SystemCommandAbout,
                L"\u30D0\u30FC\u30B8\u30E7\u30F3\u60C5\u5831");
    InsertMenuW(menu, n + 2, MF_BYPOSITION | MF_STRING, SystemCommandHelp, L"\u30D8\u30EB\u30D7");
    InsertMenuW(menu, n + 3, MF_BYPOSITION | MF_STRING, SystemCommandClear,
                L"\u30C7\u30FC\u30BF\u30D9\u30FC\u30B9\u306E\u30AF\u30EA\u30A2");
}

int SystemCommandId(const QByteArray &eventType, void *message) {
    // Only for this event type is the message a MSG, so the check comes before the cast.
    if (eventType != "windows_generic_MSG")
        return 0;
    const MSG *msg = static_cast<const MSG *>(message);
    if (msg->message != WM_SYSCOMMAND)
        return 0;
    const WPARAM id = msg->wParam;
    return (id == SystemCommandAbout || id == SystemCommandHelp || id == SystemCommandClear)
               ? static_cast<int>(id)
               : 0;
}

} // namespace kestrel
