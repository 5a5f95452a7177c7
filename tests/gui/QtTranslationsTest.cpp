/*
 * Checks that Qt's stock dialogs speak Japanese once InstallQtTranslations has run. Qt Test calls
 * initTestCase before the other slots, and the translations stay on the one application object
 * they share, so each later test just builds a dialog and reads its texts. Without Qt's Japanese
 * catalogue a skip there skips the whole class.
 */
#include "app/gui/QtTranslations.h"

#include <QAbstractButton>
#include <QAbstractFileIconProvider>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace kestrel;

// Installs the translations once, as the program's entry does, then asks Qt's own
// dialogs for their texts.
class QtTranslationsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                           QStringLiteral("/qtbase_ja.qm")))
            QSKIP("qtbase_ja.qm is not installed (Debian package qt6-translations-l10n)");
        QVERIFY(InstallQtTranslations(*QCoreApplication::instance()));
    }

    void theStandardButtonsAreJapanese() {
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        const QString yes = box.button(QMessageBox::Yes)->text();
        // Looks for the word inside the text, since a button's text may also carry a mnemonic.
        QVERIFY2(yes.contains(QStringLiteral("はい")), qPrintable(yes));
        QVERIFY2(box.button(QMessageBox::No)->text().contains(QStringLiteral("いいえ")),
                 qPrintable(box.button(QMessageBox::No)->text()));
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        const QString cancel = buttons.button(QDialogButtonBox::Cancel)->text();
        QVERIFY2(cancel.contains(QStringLiteral("キャンセル")), qPrintable(cancel));
    }

    void theFileDialogIsJapanese() {
        QFileDialog dialog;
        // A native dialog would bring the platform's labels instead of Qt's translated ones.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        const QString label = dialog.labelText(QFileDialog::Accept);
        // Asks that the English is gone, without fixing the Japanese wording.
        QVERIFY2(!label.contains(QStringLiteral("Save")), qPrintable(label));
    }

    // The dialog's Kind column: Qt's own catalogue leaves these in English.
    void theKindsOfEntriesAreJapanese() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QAbstractFileIconProvider provider;
        QCOMPARE(provider.type(QFileInfo(dir.path())), QStringLiteral("フォルダー"));
    }
};

QTEST_MAIN(QtTranslationsTest)
#include "QtTranslationsTest.moc"
