#pragma once

class QCoreApplication;

namespace kestrel {

// Qt's own texts (the standard buttons Yes, No, Cancel, the file dialogs, the
// overwrite question) in Japanese like the rest of the windows, from Qt's
// translations (Debian's qt6-translations-l10n). False when they are not installed:
// those texts then stay in English.
bool InstallQtTranslations(QCoreApplication &app);

} // namespace kestrel
