/*
 * Checks everything a collection needs before it hands sub-category ids to RunPart.
 * StartCollection and UpdateList take the ticked sub-categories, or go to collectStoreList when
 * the preferences name a store list file as the source; CollectStoreList goes there with a file
 * picked in a dialog. collectStoreList reads and checks the whole file before it touches the
 * database, so a file with a bad line adds no line to the category list. A fresh collection first
 * asks about unexported stores and about deleting held ones; an update asks neither.
 */
#include "app/gui/CollectCommands.h"

#include "app/gui/CategoryListPart.h"
#include "app/gui/KeepingPart.h"
#include "app/gui/RulesPart.h"
#include "app/gui/RunPart.h"
#include "app/gui/WindowSession.h"
#include "app/seams/Dialogs.h"
#include "app/seams/ErrorDisplay.h"
#include "app/seams/ErrorMessages.h"
#include "app/seams/QtText.h"
#include "export/CheckListFile.h"
#include "pages/CompiledRules.h"
#include "pages/StoreList.h"
#include "store/CategoryTable.h"
#include "store/Database.h"
#include "store/StoreCounts.h"
#include "store/StoreTable.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include <optional>
#include <set>

namespace kestrel {
namespace {

// The number and the text of the first line of a store list that names no store;
// nothing when every line does.
std::optional<std::pair<int, QString>> firstBadLine(std::string_view text,
                                                    const CompiledRules &rules) {
    int number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos)
            end = text.size();
        ++number;
        const std::string_view line = text.substr(at, end - at);
        try {
            StoreIdOfLine(line, rules);
        } catch (const Error &e) {
            // Only an error of the StoreList kind means the line is bad; another kind goes on to
            // the caller, so it is not reported as a mistake in the file.
            if (e.Kind() != ErrorKind::StoreList)
                throw;
            return std::pair{number, ToQString(std::string(line.substr(0, 200)))};
        }
        // CRLF counts as one break: in "a\r\nb" the second line starts at 3 and is number 2, as an
        // editor shows it. When the last line has no break, end equals text.size(), which compare
        // still accepts; at then passes the end and the loop stops.
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return std::nullopt;
}

} // namespace

CollectCommands::CollectCommands(const WindowSession &session, Parts parts, IDialogs &dialogs,
                                 QWidget *window)
    : m_session(session), m_parts(parts), m_dialogs(dialogs), m_window(window),
      m_actionStoreListCollect(new QAction(QStringLiteral("ストア一覧から収集…"), window)) {
    m_actionStoreListCollect->setObjectName(QStringLiteral("ActionStoreListCollect"));
    connect(m_actionStoreListCollect, &QAction::triggered, this,
            [this] { RunCommand(m_dialogs, m_window, [this] { CollectStoreList(); }); });
    // Like the start command, off while a run goes.
    connect(&m_parts.Run, &RunPart::started, this,
            [this] { m_actionStoreListCollect->setEnabled(false); });
    connect(&m_parts.Run, &RunPart::finished, this,
            [this] { m_actionStoreListCollect->setEnabled(true); });
}

// While a run goes, the first-start question is skipped and both branches return without starting
// another run. The notice about missing ticks can still appear, because the ticks are tested
// before the run is.
void CollectCommands::StartCollection() {
    // A first start is led to a way of finding stores that works today.
    if (!m_parts.Run.IsRunning() && !m_parts.Rules.AskFirstStartSource())
        return;
    if (m_parts.Rules.Preferences().Source == StoreSource::StoreListFile) {
        if (!m_parts.Run.IsRunning())
            collectStoreList(m_parts.Rules.Preferences().StoreListFile);
        return;
    }
    std::vector<std::int32_t> ids = m_parts.Categories.CheckedSubCategoryIds();
    if (ids.empty()) {
        m_dialogs.Information(
            m_window, QStringLiteral("取得するストア情報のカテゴリーにチェックを入れてください。"));
        return;
    }
    if (m_parts.Run.IsRunning() || !m_session.Db)
        return;
    // A run replaces the stores of its sub-categories.
    if (!m_parts.Keeping.SaveOrDiscardUnexported(ids) || !confirmCollectingAfresh(ids))
        return;
    // The ids are moved away here, so both questions above have to be asked first.
    m_parts.Run.Start(std::move(ids));
}

bool CollectCommands::confirmCollectingAfresh(const std::vector<std::int32_t> &ids) {
    if (!m_session.ListOpen())
        return true;
    // With 3 and 7 asked for and counts present for 7 and 9, held becomes true through 7 and the
    // user is asked. With counts for 9 alone the run goes on without a question.
    const std::set<std::int32_t> asked(ids.begin(), ids.end());
    bool held = false;
    for (const SubCategoryCount &count :
         StoreTable(m_session.Db->Connection()).CountBySubCategory())
        held = held || asked.count(count.SubCategoryId) != 0;
    return !held ||
           m_dialogs.Confirm(
               m_window,
               QStringLiteral("リストにあるこのカテゴリーのストアと、その状態と確認日を削除して、"
                              "新しく収集し直します。\n"
                              "今のストアを残して新しいストアと変更だけを取得するには"
                              "「更新収集」を使ってください。\n\n"
                              "収集し直してもよろしいですか？")) == IDialogs::Answer::Yes;
}

// Needs an open list, unlike StartCollection. The questions about export and deletion are left
// out, since an update is the way to keep the present stores, as the text in
// confirmCollectingAfresh tells the user.
void CollectCommands::UpdateList() {
    if (m_parts.Run.IsRunning() || !m_session.Db || !m_session.ListOpen())
        return;
    if (m_parts.Rules.Preferences().Source == StoreSource::StoreListFile) {
        collectStoreList(m_parts.Rules.Preferences().StoreListFile, true);
        return;
    }
    std::vector<std::int32_t> ids = m_parts.Categories.CheckedSubCategoryIds();
    if (ids.empty()) {
        m_dialogs.Information(
            m_window, QStringLiteral("更新するストア情報のカテゴリーにチェックを入れてください。"));
        return;
    }
    // The empty second argument stands where collectStoreList passes its store ids; the true marks
    // the run as an update.
    m_parts.Run.Start(std::move(ids), {}, true);
}

void CollectCommands::CollectStoreList() {
    if (m_parts.Run.IsRunning() || !m_session.Db)
        return;
    FileDialogOptions options;
    options.filters = {QStringLiteral("テキストファイル(*.txt)"),
                       QStringLiteral("すべてのファイル(*.*)")};
    // The preference only fills in the dialog; a file picked here is used for this run and not
    // written back.
    options.fileName = m_parts.Rules.Preferences().StoreListFile;
    const QString file = m_dialogs.OpenFileName(m_window, options);
    if (!file.isEmpty())
        collectStoreList(file);
}

void CollectCommands::collectStoreList(const QString &file, bool update) {
    // Tested again here because StartCollection comes in without having looked at Db, which is
    // dereferenced below.
    if (m_parts.Run.IsRunning() || !m_session.Db)
        return;
    // An empty name can only come from the preferences, as CollectStoreList drops a cancelled
    // dialog before calling.
    if (file.isEmpty()) {
        m_dialogs.Warning(m_window,
                          QStringLiteral("ストア一覧ファイルが指定されていません。"
                                         "「収集の設定」メニューの「設定…」で指定してください。"));
        return;
    }
    // The whole file is read and checked before anything is fetched.
    std::string text;
    try {
        text = LoadCheckListText(ToPath(file));
    } catch (const std::exception &e) {
        m_dialogs.Warning(m_window,
                          QStringLiteral("ストア一覧ファイルを読み込めませんでした。\n%1\n\n%2")
                              .arg(QDir::toNativeSeparators(file), JapaneseMessage(e)));
        return;
    }
    // The same rules serve this check and the reader below, so both judge a line alike.
    const CompiledRules &rules = m_parts.Rules.CurrentRunOptions().ReadingRules();
    if (const auto bad = firstBadLine(text, rules)) {
        m_dialogs.Warning(
            m_window,
            QStringLiteral(
                "ストア一覧ファイルの %1 行目が、ストアIDでもストアのURLでもありません。\n"
                "%2\n\n%3\n\n"
                "1 行に 1 つ、ストアID（英数字と . _ -）か、ストアのURLを書いてください。"
                "何も取得していません。")
                .arg(bad->first)
                .arg(bad->second, QDir::toNativeSeparators(file)));
        return;
    }
    StoreListReader reader(rules);
    reader.Add(text);
    StoreIdList storeIds = reader.Finish();
    // An empty file has no bad line and passes the check above, so it is caught here, before a
    // sub-category is made for it.
    if (storeIds.empty()) {
        m_dialogs.Warning(m_window, QStringLiteral("ストア一覧ファイルにストアがありません。\n%1")
                                        .arg(QDir::toNativeSeparators(file)));
        return;
    }
    // One pseudo sub-category named after the file, added to the list with the ticks kept.
    const std::int32_t id =
        CategoryTable(m_session.Db->Connection()).AddStoreList(ToUtf8(QFileInfo(file).fileName()));
    // The questions below need the id, so the line is added before they are asked. Answering no
    // starts no run but leaves the line in the list.
    m_parts.Categories.ReloadKeepingTicks(id);
    // Collecting the list again replaces what its line holds.
    if (!update &&
        (!m_parts.Keeping.SaveOrDiscardUnexported({id}) || !confirmCollectingAfresh({id})))
        return;
    m_parts.Run.Start({id}, std::move(storeIds), update);
}

} // namespace kestrel
