#include "app/gui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kestrel {

namespace {

// Qt 6 names the kinds of the file dialog's entries in a context its Japanese
// catalogue does not have yet, so the dialog would say "Folder" among Japanese.
class FileKindTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 || sourceText == nullptr)
            return {};
        static const struct {
            const char *source;
            const char16_t *japanese;
        } kinds[] = {
            {"Folder", u"フォルダー"},   {"File Folder", u"フォルダー"},
            {"Drive", u"ドライブ"},      {"File", u"ファイル"},
            {"%1 File", u"%1 ファイル"}, {"Shortcut", u"ショートカット"},
            {"Alias", u"エイリアス"},    {"Unknown", u"不明"},
        };
        for (const auto &kind : kinds)
            if (qstrcmp(sourceText, kind.source) == 0)
                return QString::fromUtf16(kind.japanese);
        return {};
    }

    bool isEmpty() const override { return false; }
};

} // namespace

bool InstallQtTranslations(QCoreApplication &app) {
    QCoreApplication::installTranslator(new FileKindTranslator(&app));
    // Japanese whatever the desktop's language: every other text of the program is.
    auto *translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace kestrel
