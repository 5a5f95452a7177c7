// The run's events as the main window shows them: bars, status panels, log.
#include "app/gui/RunDisplay.h"
#include "app/gui/MainWindowUi.h"

#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QtTest>

using namespace kestrel;
using namespace Qt::StringLiterals;

namespace {

// A run display on a window of its own, set up as the main window sets it up.
struct ShownDisplay {
    // Members are built in this order and destroyed in reverse, so the display goes before the ui
    // and window it works on.
    QMainWindow window;
    MainWindowUi ui;
    // The comma expression runs SetupUi first and then yields ui, so the display is constructed on
    // widgets that already exist. Declaring display above window or ui would run this on members
    // not yet built.
    RunDisplay display{(ui.SetupUi(&window), ui)};
};

} // namespace

// Each test feeds event structs straight to RunDisplay::Show and reads the widgets back, with no
// run or network behind them. Each also builds its own ShownDisplay, so no bar position or log
// line passes from one test to the next.
class RunDisplayTest : public QObject {
    Q_OBJECT
private slots:
    void panelsBarsAndLogFollowTheEvents() {
        ShownDisplay shown;
        MainWindowUi &ui = shown.ui;
        RunDisplay &display = shown.display;

        // The number in RunStarted becomes the maximum of the category bar, which starts at 0.
        display.Show(RunStarted{2});
        QCOMPARE(ui.CategoryProgress->maximum(), 2);
        QCOMPARE(ui.CategoryProgress->value(), 0);
        // Moved off 0 by hand, so that the 0 checked after SubCategoryStarted proves a reset and
        // not a bar that had not moved.
        ui.StoreProgress->setValue(12);
        // The two names land in the opposite order on the panels: the last one goes to panel 0 and
        // the one before it to panel 1. The leading 1 becomes the category bar's value, out of the
        // 2 set above.
        display.Show(SubCategoryStarted{1, 2, 2494, "ファッション", "レディース"});
        QCOMPARE(ui.StatusPanels[0]->text(), u"レディース"_s);
        QCOMPARE(ui.StatusPanels[1]->text(), u"ファッション"_s);
        QCOMPARE(ui.CategoryProgress->value(), 1);
        QCOMPARE(ui.StoreProgress->value(), 0);

        // The last number is the page within the listing. Page 1 puts its path on panel 2, while
        // ListingStarted{1, 3} fills panel 3 with "1 / 3".
        display.Show(ListingPageRead{"http://m/1/", "ファッション > レディース", 1});
        display.Show(ListingStarted{1, 3});
        QCOMPARE(ui.StatusPanels[2]->text(), u"ファッション > レディース"_s);
        QCOMPARE(ui.StatusPanels[3]->text(), u"1 / 3"_s);
        // A further page of the listing leaves the path as the first page set it.
        display.Show(ListingPageRead{"http://m/1/2.html", "other", 2});
        QCOMPARE(ui.StatusPanels[2]->text(), u"ファッション > レディース"_s);

        display.Show(
            RunFailure{FailureLevel::Store, "HTTP/1.1 500 Internal Server Error", "http://s/a/"});
        // This message also speaks of a timeout but is given no error kind, so its line gets no
        // Japanese reason. The reason follows from the kinds passed along, not from the words of
        // the message.
        display.Show(RunFailure{FailureLevel::ListingPage, "Read timed out.", "http://m/1/2.html"});
        // With an empty URL the line ends after the message, without an empty pair of parentheses.
        display.Show(RunFailure{FailureLevel::SubCategory, "no such table: STORES", ""});
        // The network library's English gets a Japanese reason after the line's own form.
        display.Show(RunFailure{FailureLevel::Store, "Operation timed out", "http://s/b/",
                                ErrorKind::Network, HttpFailureKind::TimeOut});
        // A connection failure gets its own reason, different from the one for a timeout, though
        // both are of the Network kind.
        display.Show(RunFailure{FailureLevel::Store, "Recv failure: Connection reset by peer",
                                "http://s/c/", ErrorKind::Network, HttpFailureKind::Connection});
        // Compares the whole log at once, so the order of the lines and the absence of extra ones
        // are checked too.
        QCOMPARE(ui.LogView->toPlainText(),
                 u"[Error]HTTP/1.1 500 Internal Server Error(http://s/a/)\n"
                 u"[Error]Read timed out.(http://m/1/2.html)\n"
                 u"[Error]no such table: STORES\n"
                 u"[Error]Operation timed out(http://s/b/)（時間内に応答がありませんでした）\n"
                 u"[Error]Recv failure: Connection reset by peer(http://s/c/)"
                 u"（接続できませんでした。ネットワークの設定を確認してください）"_s);
    }

    void kestrelsOwnFailureMessagesAreJapaneseInTheWindow() {
        // Each case pairs a failure with its complete window line. A FailureDetail or
        // HttpFailureDetail replaces the English message with a Japanese one; without a detail the
        // message stays as it came. Independently of that, a status such as 403, 404 or 500 adds
        // its meaning after the URL, so the refused application id gets both. The 302 of the
        // redirect case adds nothing.
        const struct {
            RunFailure failure;
            QString line;
        } cases[] = {
            {{FailureLevel::ListingPage,
              "The listing page was read before in this sub-category: its walk ends here.",
              "http://m/1/", ErrorKind::Internal, HttpFailureKind::Other, 0,
              FailureDetail::RepeatedListingPage},
             u"[Error]このサブカテゴリーで既に読んだ一覧ページです。ここで巡回を終えます。(http://m/1/)"_s},
            {{FailureLevel::Store, "The response header is too large.", "http://s/a/",
              ErrorKind::Network, HttpFailureKind::Size, 0, FailureDetail::None,
              HttpFailureDetail::HeaderTooLarge},
             u"[Error]応答のヘッダーが大きすぎます。(http://s/a/)"_s},
            {{FailureLevel::Store, "More than 5 redirects in a row.", "http://s/b/",
              ErrorKind::Network, HttpFailureKind::Redirect, 302, FailureDetail::None,
              HttpFailureDetail::TooManyRedirects},
             u"[Error]リダイレクトが 5 回を超えて続きました。(http://s/b/)"_s},
            {{FailureLevel::Store,
              "The redirect from http://s/c/info.html to \"http://[\" is not followed: the "
              "location "
              "is not a valid URL.",
              "http://s/c/", ErrorKind::Network, HttpFailureKind::Redirect, 0, FailureDetail::None,
              HttpFailureDetail::RedirectNotValid},
             u"[Error]リダイレクト先が正しい URL ではないため、たどりませんでした。(http://s/c/)"_s},
            {{FailureLevel::Store,
              "The redirect from http://s/d/info.html to http://x/ is not followed: only the same "
              "host, or https:// of the same host, is followed.",
              "http://s/d/", ErrorKind::Network, HttpFailureKind::Redirect, 0, FailureDetail::None,
              HttpFailureDetail::RedirectToOtherHost},
             u"[Error]"
             u"リダイレクト先が別のホストのため、たどりませんでした（たどるのは同じホストか、"
             u"同じホストの https:// だけです）。(http://s/d/)"_s},
            {{FailureLevel::Store, "The page is larger than 67108864 bytes.", "http://s/f/",
              ErrorKind::Network, HttpFailureKind::Size, 0, FailureDetail::None,
              HttpFailureDetail::BodyTooLarge},
             u"[Error]ページが 67108864 バイトを超えています。(http://s/f/)"_s},
            // A message from the server or a library is shown as it came.
            {{FailureLevel::Store, "HTTP/1.1 404 Not Found", "http://s/e/", ErrorKind::Network,
              HttpFailureKind::Status, 404},
             u"[Error]HTTP/1.1 404 Not Found(http://s/e/)（ページが見つかりません）"_s},
            // An HTTP status gets what it means in Japanese after the line.
            {{FailureLevel::Store, "HTTP/1.1 500 Internal Server Error", "http://s/g/",
              ErrorKind::Network, HttpFailureKind::Status, 500},
             u"[Error]HTTP/1.1 500 Internal Server Error(http://s/g/)（サーバーの内部エラー）"_s},
            {{FailureLevel::Store, "HTTP/1.1 599 Odd", "http://s/h/", ErrorKind::Network,
              HttpFailureKind::Status, 599},
             u"[Error]HTTP/1.1 599 Odd(http://s/h/)（サーバーのエラー）"_s},
            // The item search service's budget and refusals, the masked URL kept.
            {{FailureLevel::ListingPage,
              "The item search service's budget of 50000 requests for today (Japan time) is "
              "used; it renews at 2026-05-02 00:00 JST.",
              "http://q/search?appid=***", ErrorKind::SearchBudgetSpent, HttpFailureKind::Other, 0,
              FailureDetail::SearchBudgetSpent},
             u"[Error]商品検索サービスの本日（日本時間）のリクエスト数の上限に達しました。"
             u"上限は日本時間の午前 0 時に戻ります。(http://q/search?appid=***)"_s},
            {{FailureLevel::ListingPage,
              "The item search service refused the application id (HTTP/1.1 403 Forbidden): "
              "check KESTREL_APP_ID or the --app-id-file.",
              "http://q/search?appid=***", ErrorKind::AppIdRefused, HttpFailureKind::Other, 403,
              FailureDetail::AppIdRefused},
             u"[Error]商品検索サービスがアプリケーション ID を受け付けませんでした。"
             u"「収集の設定」→「設定…」のアプリケーション ID を確認してください。"
             u"(http://q/search?appid=***)（アクセスが拒否されました）"_s},
            {{FailureLevel::ListingPage,
              "The item search service refused the application id after accepting it (HTTP/1.1 "
              "403 Forbidden): the daily limit may be reached; go on with --resume when it renews.",
              "http://q/search?appid=***", ErrorKind::AppIdRefused, HttpFailureKind::Other, 403,
              FailureDetail::AppIdRefusedAfterAccepting},
             u"[Error]商品検索サービスが途中からアプリケーション ID を受け付けなくなりました。"
             u"1 日のリクエスト数の上限に達した可能性があります。"
             u"日本時間の午前 0 時を過ぎてからもう一度収集してください。"
             u"(http://q/search?appid=***)（アクセスが拒否されました）"_s},
            {{FailureLevel::SubCategory, "database or disk is full", ""},
             u"[Error]database or disk is full"_s},
            // A detail on a sub-category line keeps its form: no URL.
            {{FailureLevel::SubCategory, "The response header is too large.", "",
              ErrorKind::Network, HttpFailureKind::Size, 0, FailureDetail::None,
              HttpFailureDetail::HeaderTooLarge},
             u"[Error]応答のヘッダーが大きすぎます。"_s},
        };
        // One display takes all the cases, so the log grows by one line per case and can be
        // compared as a whole at the end.
        ShownDisplay shown;
        MainWindowUi &ui = shown.ui;
        RunDisplay &display = shown.display;
        QStringList expected;
        for (const auto &c : cases) {
            // Checks the text function by itself first, then sends the same failure through Show.
            // A wrong wording fails here, whereas a line that is lost or doubled on its way to the
            // log fails in the comparison after the loop.
            QCOMPARE(WindowErrorLogLine(c.failure), c.line);
            display.Show(c.failure);
            expected << c.line;
        }
        // The lines are joined without a trailing newline, because toPlainText puts newlines
        // between the blocks and none after the last.
        QCOMPARE(ui.LogView->toPlainText(), expected.join(u'\n'));
        // The command line keeps the English message.
        QCOMPARE(ErrorLogLine(cases[1].failure),
                 std::string("[Error]The response header is too large.(http://s/a/)"));
    }

    void everyWarningKindIsJapaneseInTheWindowWithItsUrl() {
        // The arguments are the HTTP status, the new number of seconds between requests and the
        // URL. The window writes the seconds with one decimal, so 2 becomes "2.0" and 1.5 stays
        // "1.5".
        RunWarning pace = PaceWarning(489, 2, "http://s/a/info.html");
        RunWarning tooMany = PaceWarning(429, 1.5, "http://q/search?appid=***");
        // The English message is for the command line. The window builds its Japanese line from
        // the kind and the number fields set below, so those have to agree with the sentence here.
        RunWarning cap{
            "Sub-category 2495: 1500 hits at the price 1980; 501 of them are beyond the 999 "
            "the service shows and were not read.",
            "http://q/search?appid=***&start=900", RunWarning::Kind::SearchCap};
        // The numbers fit together: 1500 hits less the 999 that the service shows leave 501
        // unread. In the window the price and the hits get a thousands separator, as in 1,980 and
        // 1,500, while the sub-category id is written plain as 2495.
        cap.SubCategoryId = 2495;
        cap.Price = 1980;
        cap.Hits = 1500;
        cap.Unread = 501;
        // A copy with Hits and Unread at 0 stands for a count that is not known. The line then
        // says that there are more than 999, instead of claiming 0 hits or 0 unread. The English
        // message still holds the old numbers, which shows that the window does not take them from
        // there.
        RunWarning capUncounted = cap;
        capUncounted.Hits = 0;
        capUncounted.Unread = 0;
        // The last three cases carry messages that are Japanese already, and the window adds just
        // the tag and the URL. Two of them name no kind, so a warning without one has to pass
        // through unchanged.
        const struct {
            RunWarning warning;
            QString line;
        } cases[] = {
            {pace, u"[Warning]モールから HTTP "
                   u"489（アクセスが多すぎるため、モールが制限しています）が返りました。"
                   u"これからはリクエストの間隔を 2.0 秒に広げます。(http://s/a/info.html)"_s},
            {tooMany,
             u"[Warning]モールから HTTP 429（リクエストが多すぎます）が返りました。"
             u"これからはリクエストの間隔を 1.5 秒に広げます。(http://q/search?appid=***)"_s},
            {cap, u"[Warning]サブカテゴリー 2495：価格 1,980 円の商品が 1,500 件あり、"
                  u"商品検索サービスが示す 999 件を超える 501 件は読めませんでした。"
                  u"(http://q/search?appid=***&start=900)"_s},
            {capUncounted,
             u"[Warning]サブカテゴリー 2495：価格 1,980 円の商品が 999 件を超えてあり、"
             u"商品検索サービスが示す 999 件より後は読めませんでした。"
             u"(http://q/search?appid=***&start=900)"_s},
            {{"ストアはモールから削除されています。", "http://s/gone/info.html",
              RunWarning::Kind::StoreGone},
             u"[Warning]ストアはモールから削除されています。(http://s/gone/info.html)"_s},
            {{"ページの構成が変わった可能性があります。", "http://s/b/info.html"},
             u"[Warning]ページの構成が変わった可能性があります。(http://s/b/info.html)"_s},
            {{BoundedPatternWarning("CompanyName"), "http://s/c/info.html"},
             u"[Warning]項目 CompanyName の読み取りパターンがこのページで処理の上限に達したため、"
             u"この項目は空のままです。(http://s/c/info.html)"_s},
        };
        ShownDisplay shown;
        QStringList expected;
        for (const auto &c : cases) {
            // As with the failures, the line is checked by itself and then again as part of the
            // log.
            QCOMPARE(WindowWarningLogLine(c.warning), c.line);
            shown.display.Show(c.warning);
            expected << c.line;
        }
        QCOMPARE(shown.ui.LogView->toPlainText(), expected.join(u'\n'));
        // The command line keeps the English.
        QCOMPARE(WarningLogLine(pace),
                 std::string("[Warning]The mall answered 489: from now on 2.0 s between "
                             "requests.(http://s/a/info.html)"));
    }

    void longWaitsBeforeARetryAreToldInJapanese() {
        // The fourth field is the wait in seconds and the last tells whether it came from the
        // server's Retry-After header, which changes the sentence. Seconds are rounded up: 59.2 is
        // told as 60, so the window does not promise a retry too early. The wait of 2 seconds is
        // too short for a line and expects an empty string.
        const struct {
            RetryScheduled retry;
            QString line; // empty: not told
        } cases[] = {
            {{"http://s/a/", "HTTP/1.1 503 Service Unavailable", 1, 30, false},
             u"30 秒待ってから再試行します（HTTP/1.1 503 Service Unavailable）：http://s/a/"_s},
            {{"http://m/1/", "HTTP/1.1 429 Too Many Requests", 2, 59.2, true},
             u"応答の Retry-After に従い、60 秒待ってから再試行します（HTTP/1.1 429 Too Many "
             u"Requests）：http://m/1/"_s},
            {{"http://s/b/", "Read timed out.", 1, 2, false}, QString()},
        };
        ShownDisplay shown;
        MainWindowUi &ui = shown.ui;
        RunDisplay &display = shown.display;
        QStringList expected;
        for (const auto &c : cases) {
            QCOMPARE(WindowWaitLogLine(c.retry), c.line);
            // The window tells a wait exactly when the command line does.
            QCOMPARE(c.line.isEmpty(), WaitLogLine(c.retry).empty());
            // The untold wait is sent to the display as well. Nothing is added to the expected
            // lines for it, so a blank or unwanted line in the log would fail the final
            // comparison.
            display.Show(c.retry);
            if (!c.line.isEmpty())
                expected << c.line;
        }
        QCOMPARE(ui.LogView->toPlainText(), expected.join(u'\n'));
    }

    // The label has two possible texts: the countdown of a wait and the slowed pace. A wait covers
    // the pace, the next fetched page uncovers it, and the end of the run clears both.
    void theStatusBarShowsThePaceWhileSlowedAndEveryWaitBeforeARetry() {
        ShownDisplay shown;
        const QLabel *pace = shown.ui.PaceLabel;
        shown.display.Show(RunStarted{1});
        QCOMPARE(pace->text(), QString());
        // A short wait too: the count stands still meanwhile.
        shown.display.Show(
            RetryScheduled{"http://s/a/", "HTTP/1.1 503 Service Unavailable", 1, 3.2});
        // Rounded up as in the log, so 3.2 seconds show as 4. Unlike the log, the label also tells
        // waits as short as this one.
        QCOMPARE(pace->text(), u"再試行まで 4 秒"_s);
        // A fetched page means that the wait is over. The mall has not asked for a slower pace
        // yet, so the label goes back to empty.
        shown.display.Show(PageFetched{"http://s/a/info.html"});
        QCOMPARE(pace->text(), QString());
        shown.display.Show(PaceWarning(489, 2, "http://s/b/info.html"));
        // The label writes the pace as "2", where the log line for the same warning has "2.0".
        QCOMPARE(pace->text(), u"間隔 2 秒（モールの要請）"_s);
        // While slowed, a wait takes the label over. The pace has to be remembered meanwhile,
        // because the next PageFetched must bring it back without a second warning.
        shown.display.Show(RetryScheduled{"http://s/b/", "HTTP/1.1 489", 1, 10});
        QCOMPARE(pace->text(), u"再試行まで 10 秒"_s);
        shown.display.Show(PageFetched{"http://s/b/info.html"});
        QCOMPARE(pace->text(), u"間隔 2 秒（モールの要請）"_s);
        // The slower pace belongs to the run, so finishing clears it too. Otherwise the label
        // would still show it with nothing running.
        shown.display.Show(RunFinished{});
        QCOMPARE(pace->text(), QString());
    }

    void theStoreBarStartsAgainAfterItsMaximum() {
        ShownDisplay shown;
        MainWindowUi &ui = shown.ui;
        RunDisplay &display = shown.display;
        display.Show(SubCategoryStarted{1, 1, 2494, "a", "b"});
        std::vector<int> positions;
        // 1020 stores are enough to pass the maximum once and go some steps beyond it.
        // positions[i] holds the bar's value after i + 1 stored stores.
        for (int i = 0; i < 1020; ++i) {
            display.Show(StoreStored{"http://s/x/"});
            display.Show(StoreSkipped{"http://s/x/"}); // no step
            positions.push_back(ui.StoreProgress->value());
        }
        // The indexes below count on this maximum being 1000. A change to StoreProgressMaximum
        // needs new indexes and a new loop length.
        QCOMPARE(ui.StoreProgress->maximum(), StoreProgressMaximum);
        QCOMPARE(positions[998], 999);
        QCOMPARE(positions[999], 1000);
        // The step after the full bar goes to 0 and not to 1, so one round takes 1001 stores:
        // store 1000 shows 1000 and store 1001 shows 0. Store 1020 then stands at 1020 - 1001 =
        // 19.
        QCOMPARE(positions[1000], 0);
        QCOMPARE(positions[1019], 19);
    }
};

// Makes a QApplication before the tests run, which the widgets need. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(RunDisplayTest)
#include "RunDisplayTest.moc"
