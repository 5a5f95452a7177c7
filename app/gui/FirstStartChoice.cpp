/*
 * Offers the choice of where stores are searched for and turns the answer into run preferences.
 * The dialog holds one radio button per StoreSource, and the button's id in the group is the
 * enumerator's value, so the chosen source is read back with a cast. The source then goes through
 * PreferencesForFirstChoice, which pairs it with the rules file that RulesFileForSource finds
 * under the program's folder. The two functions work without the dialog and share no state with
 * it.
 */
#include "app/gui/FirstStartChoice.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kestrel {

// The Listings case returns before a path is built, so for that source the disk is never looked
// at.
QString RulesFileForSource(StoreSource source, const QString &programFolder) {
    QString name;
    switch (source) {
    case StoreSource::ItemSearch:
        name = QStringLiteral("todays-mall-search.json");
        break;
    case StoreSource::StoreListFile:
        name = QStringLiteral("todays-mall.json");
        break;
    case StoreSource::Listings:
        return {};
    }
    const QString file = QDir(programFolder).filePath(QStringLiteral("rules/") + name);
    // The check wants a plain file: a folder of that name gives the empty result just as a missing
    // file does.
    return QFileInfo(file).isFile() ? QDir::cleanPath(file) : QString();
}

RunPreferences PreferencesForFirstChoice(RunPreferences preferences, StoreSource source,
                                         const QString &programFolder) {
    preferences.Source = source;
    // The rules file is overwritten even with an empty result, so a path left from another source
    // does not survive the change.
    preferences.RulesFile = RulesFileForSource(source, programFolder);
    return preferences;
}

FirstStartDialog::FirstStartDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FirstStartDialog"));
    setWindowTitle(QStringLiteral("ストアの探し方"));
    auto *layout = new QVBoxLayout(this);
    auto *intro =
        new QLabel(QStringLiteral("ストアをどこから探すかを選んでください。"
                                  "あとで「収集の設定」メニューの「設定…」で変えられます。"),
                   this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_choices = new QButtonGroup(this);
    const struct {
        StoreSource source;
        const char *name;
        const char16_t *caption;
        const char16_t *detail;
    } choices[] = {
        {StoreSource::ItemSearch, "RadioFirstItemSearch",
         u"商品検索サービス（アプリケーション ID が必要。取得方法の説明つき）",
         u"Yahoo!デベロッパーネットワークにログインしてアプリケーションを登録すると、"
         u"アプリケーション ID（Client ID）が発行されます。"
         u"それを「設定」の「アプリケーションID」に入力します（まだなければ「OK」のあとに"
         u"「設定」が開きます）。"},
        {StoreSource::StoreListFile, "RadioFirstStoreList", u"ストア一覧ファイル",
         u"集めたいストアの ID か URL を 1 行に 1 つ書いたテキストファイルを、"
         u"「設定」の「ストア一覧ファイル」に指定します（「OK」のあとに「設定」が開きます）。"},
        {StoreSource::Listings, "RadioFirstListings",
         u"カテゴリーのストア一覧（従来の形。現在のモールでは見つからないことがあります）",
         nullptr},
    };
    for (const auto &choice : choices) {
        auto *radio = new QRadioButton(QString::fromUtf16(choice.caption), this);
        radio->setObjectName(QLatin1String(choice.name));
        // Chosen() and Choose() both rely on this id; an enumerator equal to -1 would not work,
        // since Qt then picks an id itself.
        m_choices->addButton(radio, static_cast<int>(choice.source));
        layout->addWidget(radio);
        if (choice.detail) {
            auto *detail = new QLabel(QString::fromUtf16(choice.detail), this);
            detail->setWordWrap(true);
            detail->setIndent(20);
            layout->addWidget(detail);
        }
    }
    // Runs after the loop because Choose looks the button up in the group. With one button checked
    // from the start, checkedId() does not give -1, which is no StoreSource.
    Choose(StoreSource::ItemSearch);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(520);
}

StoreSource FirstStartDialog::Chosen() const {
    return static_cast<StoreSource>(m_choices->checkedId());
}

void FirstStartDialog::Choose(StoreSource source) {
    // A source without a button leaves the present choice as it is.
    if (auto *button = m_choices->button(static_cast<int>(source)))
        button->setChecked(true);
}

} // namespace kestrel
