/*
 * Shows the run preferences as a form and gives back the edited ones. The constructor fills the
 * fields from the preferences passed in, and Preferences reads them out again into a new value, so
 * the caller's own are not changed here. OK and Cancel both end in done, which checks an accepted
 * form and keeps the dialog open with a warning when something cannot be used. Saving is left to
 * the caller.
 */
#include "app/gui/SettingsDialog.h"

#include "app/seams/Dialogs.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kestrel {
namespace {

QLineEdit *makeEdit(QWidget *parent, const char *name) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// A file name box with its 「参照…」 button.
QWidget *withBrowse(QWidget *parent, QLineEdit *edit, const char *buttonName,
                    std::function<void()> browse) {
    // The row takes the edit over from its first parent, so box and button sit and are destroyed
    // together. The row is also the connection's context, which ends the callback with it.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    edit->setParent(row);
    layout->addWidget(edit, 1);
    auto *button = new QPushButton(QStringLiteral("参照…"), row);
    button->setObjectName(QLatin1String(buttonName));
    QObject::connect(button, &QPushButton::clicked, row, std::move(browse));
    layout->addWidget(button);
    return row;
}

} // namespace

SettingsDialog::SettingsDialog(IDialogs &dialogs, RulesCheck checkRules,
                               const RunPreferences &preferences, QWidget *parent)
    : QDialog(parent), m_dialogs(dialogs), m_checkRules(std::move(checkRules)) {
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(QStringLiteral("設定"));
    auto *form = new QFormLayout;

    m_rulesFile = makeEdit(this, "EditRulesFile");
    m_rulesFile->setPlaceholderText(QStringLiteral("空欄：組み込みのルール"));
    m_rulesFile->setText(preferences.RulesFile);
    form->addRow(QStringLiteral("読み取りルール："),
                 withBrowse(this, m_rulesFile, "ButtonRulesBrowse", [this] { browseRules(); }));

    m_source = new QButtonGroup(this);
    auto *sources = new QWidget(this);
    auto *sourceLayout = new QVBoxLayout(sources);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    const struct {
        StoreSource source;
        const char *name;
        const char16_t *caption;
    } choices[] = {
        {StoreSource::Listings, "RadioSourceListings",
         u"カテゴリーのストア一覧（読み取りルールのとおり）"},
        {StoreSource::ItemSearch, "RadioSourceItemSearch",
         u"商品検索サービス（アプリケーションIDが必要です）"},
        {StoreSource::StoreListFile, "RadioSourceStoreList", u"ストア一覧ファイル"},
    };
    // The button's id in the group is the number of its StoreSource, which Preferences casts back.
    // A new source therefore needs just an entry in the table above to be shown and read.
    for (const auto &choice : choices) {
        auto *radio = new QRadioButton(QString::fromUtf16(choice.caption), sources);
        radio->setObjectName(QLatin1String(choice.name));
        m_source->addButton(radio, static_cast<int>(choice.source));
        sourceLayout->addWidget(radio);
        radio->setChecked(choice.source == preferences.Source);
    }
    m_storeListFile = makeEdit(this, "EditStoreListFile");
    m_storeListFile->setText(preferences.StoreListFile);
    // The file box stands inside the sources' own layout, right under the radio button it belongs
    // to.
    sourceLayout->addWidget(withBrowse(sources, m_storeListFile, "ButtonStoreListBrowse",
                                       [this] { browseStoreList(); }));
    form->addRow(QStringLiteral("ストアの一覧："), sources);

    m_appId = makeEdit(this, "EditAppId");
    // The id is a secret, so the box shows placeholder characters instead of the text.
    m_appId->setEchoMode(QLineEdit::Password);
    m_appId->setText(preferences.AppId);
    m_appId->setToolTip(QStringLiteral(
        "商品検索サービスのアプリケーションID。この利用者の設定ファイルにだけ保存します。"));
    form->addRow(QStringLiteral("アプリケーションID："), m_appId);

    m_delay = makeEdit(this, "EditDelay");
    m_delay->setPlaceholderText(QStringLiteral("空欄：読み取りルールの値"));
    m_delay->setText(DelayText(preferences.Delay));
    form->addRow(QStringLiteral("リクエストの間隔（秒）："), m_delay);

    m_retries = new QSpinBox(this);
    m_retries->setObjectName(QStringLiteral("SpinRetries"));
    // The range comes before the value, because a spin box cuts a value to the range it has: with
    // the default upper limit of 99, a saved 100 would become 99.
    m_retries->setRange(0, 100);
    m_retries->setValue(preferences.Retries);
    form->addRow(QStringLiteral("再試行の回数："), m_retries);

    // 0: an update fetches every store of a list again.
    m_refreshAfterDays = new QSpinBox(this);
    m_refreshAfterDays->setObjectName(QStringLiteral("SpinRefreshAfterDays"));
    // Set first here too: a saved 365 days would otherwise be cut to 99.
    m_refreshAfterDays->setRange(0, 3650);
    m_refreshAfterDays->setValue(preferences.RefreshAfterDays);
    form->addRow(QStringLiteral("更新収集で取得し直すまでの日数："), m_refreshAfterDays);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("ButtonBox"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The height is asked for after the rows and buttons are in the layout, so that the hint
    // covers them.
    resize(560, sizeHint().height());
    // The field the chosen way still lacks has the cursor.
    if (preferences.Source == StoreSource::ItemSearch && preferences.AppId.isEmpty())
        m_appId->setFocus();
    else if (preferences.Source == StoreSource::StoreListFile &&
             preferences.StoreListFile.isEmpty())
        m_storeListFile->setFocus();
}

// Can be called at any time, also on a form that done would refuse. Texts are trimmed, so a file
// name of blanks counts as empty.
RunPreferences SettingsDialog::Preferences() const {
    RunPreferences preferences;
    preferences.RulesFile = m_rulesFile->text().trimmed();
    preferences.Source = static_cast<StoreSource>(m_source->checkedId());
    preferences.StoreListFile = m_storeListFile->text().trimmed();
    preferences.AppId = m_appId->text().trimmed();
    // The result is not looked at: a text that is no pace leaves Delay at none. done tests the
    // text itself before it accepts the form, so an accepted dialog has no such text.
    ParseDelay(m_delay->text(), preferences.Delay);
    preferences.Retries = m_retries->value();
    preferences.RefreshAfterDays = m_refreshAfterDays->value();
    return preferences;
}

// Accept and reject both come through here. Returning without calling QDialog::done leaves the
// dialog open with its input intact; a cancelled form closes unchecked, whatever it holds.
void SettingsDialog::done(int result) {
    if (result != QDialog::Accepted) {
        QDialog::done(result);
        return;
    }
    // What cannot be used is said while the dialog is still open to mend it.
    std::optional<double> delay;
    // Checked on the raw text before Preferences is called, which would turn a mistyped pace such
    // as "abc" into none without a word.
    if (!ParseDelay(m_delay->text(), delay)) {
        m_dialogs.Warning(
            this, QStringLiteral("リクエストの間隔は 0 以上の秒数で入力してください（例：2.5）。"));
        return;
    }
    const RunPreferences chosen = Preferences();
    // An empty list file matters just for this source; with another one chosen the box may stay
    // blank.
    if (chosen.Source == StoreSource::StoreListFile && chosen.StoreListFile.isEmpty()) {
        m_dialogs.Warning(this, QStringLiteral("ストア一覧ファイルを指定してください。"));
        return;
    }
    // An empty name means the built-in rules, which need no check. The check is a function handed
    // in and may be unset; it answers with the problem to show, or an empty text when there is
    // none.
    if (!chosen.RulesFile.isEmpty() && m_checkRules) {
        if (const QString problem = m_checkRules(chosen.RulesFile); !problem.isEmpty()) {
            m_dialogs.Warning(this, problem);
            return;
        }
    }
    // Runs last and gets the whole choice, so it can rely on the pace, the list file name and the
    // rules having passed the checks above.
    if (m_checkSource) {
        if (const QString problem = m_checkSource(chosen); !problem.isEmpty()) {
            m_dialogs.Warning(this, problem);
            return;
        }
    }
    QDialog::done(result);
}

void SettingsDialog::browseRules() {
    FileDialogOptions options;
    options.filters = {QStringLiteral("読み取りルール(*.json)"),
                       QStringLiteral("すべてのファイル(*.*)")};
    options.fileName = m_rulesFile->text();
    // An empty name means that no file was chosen, and the box keeps its text.
    if (const QString file = m_dialogs.OpenFileName(this, options); !file.isEmpty())
        m_rulesFile->setText(QDir::toNativeSeparators(file));
}

void SettingsDialog::browseStoreList() {
    FileDialogOptions options;
    options.filters = {QStringLiteral("テキストファイル(*.txt)"),
                       QStringLiteral("すべてのファイル(*.*)")};
    options.fileName = m_storeListFile->text();
    if (const QString file = m_dialogs.OpenFileName(this, options); !file.isEmpty()) {
        m_storeListFile->setText(QDir::toNativeSeparators(file));
        // Choosing a list file also chooses the list as the source, and the group unchecks the
        // other buttons. A name typed into the box leaves the source as it is.
        m_source->button(static_cast<int>(StoreSource::StoreListFile))->setChecked(true);
    }
}

} // namespace kestrel
