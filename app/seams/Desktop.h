#pragma once
#include <QString>

class QUrl;
class QWidget;

namespace kestrel {

// What the windows ask of the desktop outside them: another process, the
// user's browser, the help file. The tests observe these calls instead.
class IDesktop {
public:
    virtual ~IDesktop() = default;
    // Starts the program with no arguments and no shell; the result is not examined.
    virtual void StartDetached(const QString &program) = 0;
    // False when no program could be started to open it (no launcher on this desktop).
    virtual bool OpenUrl(const QUrl &url) = 0;
    // Shows one topic of the help file.
    virtual void ShowHelp(QWidget *parent, const QString &helpFile, int topic) = 0;
};

} // namespace kestrel
