#pragma once
#include <QString>

namespace kestrel {

// The hint an action shows: the hint, and for an action with a shortcut a
// blank and the shortcut's text in parentheses.
inline QString HintWithShortcut(const QString &hint, const QString &shortcutText) {
    if (shortcutText.isEmpty())
        return hint;
    return hint + QStringLiteral(" (") + shortcutText + QLatin1Char(')');
}

} // namespace kestrel
