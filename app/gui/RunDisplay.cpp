/*
 * Turns the events of a collection run into Japanese text and shows them on the main window's
 * progress bars, status panels, pace label and log. RunDisplay::Show picks a handler by the
 * event's type; the handlers for failures, warnings and retries get their log lines from the
 * Window...LogLine functions. Those put a Japanese message into a copy of the event where one is
 * known, and let the engine's own formatter build the line, so an event without a translation
 * keeps its original words. The pace and the wait share one label through m_pace and m_wait, and
 * showPace has to follow each change to either.
 */
#include "app/gui/RunDisplay.h"

#include "app/gui/MainWindowUi.h"
#include "app/gui/WarningSummary.h"
#include "app/seams/QtText.h"
#include "http/HttpClient.h"
#include "pages/ItemSearch.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <cmath>

namespace kestrel {

// Covers only failures in which no usable answer came. For an HTTP status this is empty, and
// WindowErrorLogLine adds the status's own reason instead.
QString FailureReasonInJapanese(const RunFailure &failure) {
    if (failure.Kind != ErrorKind::Network)
        return {};
    switch (failure.HttpKind) {
    case HttpFailureKind::TimeOut:
        return QStringLiteral("（時間内に応答がありませんでした）");
    case HttpFailureKind::Connection:
    case HttpFailureKind::Tls:
        return QStringLiteral("（接続できませんでした。ネットワークの設定を確認してください）");
    default:
        return {};
    }
}

QString HttpStatusReasonInJapanese(int status) {
    struct Reason {
        int Status;
        const char16_t *Text;
    };
    static constexpr Reason reasons[] = {
        {400, u"リクエストが正しくありません"},
        {401, u"認証が必要です"},
        {403, u"アクセスが拒否されました"},
        {404, u"ページが見つかりません"},
        {408, u"リクエストが時間切れになりました"},
        {410, u"ページは削除されています"},
        {429, u"リクエストが多すぎます"},
        {489, u"アクセスが多すぎるため、モールが制限しています"},
        {500, u"サーバーの内部エラー"},
        {502, u"中継サーバーが正しい応答を受け取れませんでした"},
        {503, u"サービスが一時的に利用できません"},
        {504, u"中継サーバーの時間切れ"},
    };
    // The exact entries go first, the ranges catch the rest: 404 has its own text, 418 gets the
    // general request error, 302 gets nothing.
    for (const Reason &reason : reasons)
        if (reason.Status == status)
            return QStringLiteral("（%1）").arg(QString::fromUtf16(reason.Text));
    if (status >= 500 && status < 600)
        return QStringLiteral("（サーバーのエラー）");
    if (status >= 400 && status < 500)
        return QStringLiteral("（リクエストのエラー）");
    return {};
}

QString GroupedNumber(long long value) {
    // The sign is left out while grouping, so that it does not count as a digit: -123456 is
    // grouped as "123,456" and then becomes "-123,456".
    QString digits = QString::number(value < 0 ? -value : value);
    // Works from the right, so an inserted comma does not shift the places still to come: 1234567
    // becomes "1234,567" at 4, then "1,234,567" at 1. With three digits or fewer the loop does not
    // run.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

namespace {

// The client's own messages of a failed GET.
QString httpMessageInJapanese(HttpFailureDetail detail) {
    switch (detail) {
    case HttpFailureDetail::HeaderTooLarge:
        return QStringLiteral("応答のヘッダーが大きすぎます。");
    case HttpFailureDetail::TooManyRedirects:
        return QStringLiteral("リダイレクトが %1 回を超えて続きました。")
            .arg(HttpClient::MaxRedirects);
    case HttpFailureDetail::RedirectNotValid:
        return QStringLiteral("リダイレクト先が正しい URL ではないため、たどりませんでした。");
    case HttpFailureDetail::RedirectToOtherHost:
        return QStringLiteral("リダイレクト先が別のホストのため、たどりませんでした"
                              "（たどるのは同じホストか、同じホストの https:// だけです）。");
    case HttpFailureDetail::BodyTooLarge:
        // The window's client keeps the default limit.
        return QStringLiteral("ページが %1 バイトを超えています。")
            .arg(static_cast<qulonglong>(HttpClient::MaxBodyBytes));
    case HttpFailureDetail::None:
        break;
    }
    return {};
}

} // namespace

// A network failure is judged by HttpDetail alone, any other kind by Detail. Empty means that
// there is no translation, and the caller then keeps the original message.
QString FailureMessageInJapanese(const RunFailure &failure) {
    if (failure.Kind == ErrorKind::Network)
        return httpMessageInJapanese(failure.HttpDetail);
    switch (failure.Detail) {
    case FailureDetail::RepeatedListingPage:
        return QStringLiteral(
            "このサブカテゴリーで既に読んだ一覧ページです。ここで巡回を終えます。");
    case FailureDetail::SearchBudgetSpent:
        return QStringLiteral("商品検索サービスの本日（日本時間）のリクエスト数の上限に達しました。"
                              "上限は日本時間の午前 0 時に戻ります。");
    case FailureDetail::AppIdRefused:
        return QStringLiteral("商品検索サービスがアプリケーション ID を受け付けませんでした。"
                              "「収集の設定」→「設定…」のアプリケーション ID を確認してください。");
    case FailureDetail::AppIdRefusedAfterAccepting:
        return QStringLiteral(
            "商品検索サービスが途中からアプリケーション ID を受け付けなくなりました。"
            "1 日のリクエスト数の上限に達した可能性があります。"
            "日本時間の午前 0 時を過ぎてからもう一度収集してください。");
    case FailureDetail::None:
        break;
    }
    return {};
}

namespace {

// The engine's English for a pattern that gave up; the field's name, or empty.
QString boundedPatternField(const std::string &message) {
    // Both texts have to match the engine's message to the letter. If its wording changes, the
    // field is no longer found and the warning appears in English.
    static const std::string head = "The pattern of ";
    static const std::string tail =
        " gave up at its limit of work on this page; the field is left empty.";
    // The length is checked first: it rules out an empty field name and keeps head and tail from
    // overlapping, so the substr below has at least one character to take.
    if (message.size() <= head.size() + tail.size() || message.rfind(head, 0) != 0 ||
        message.compare(message.size() - tail.size(), tail.size(), tail) != 0)
        return {};
    return ToQString(message.substr(head.size(), message.size() - head.size() - tail.size()));
}

QString warningInJapanese(const RunWarning &warning) {
    switch (warning.Reason) {
    case RunWarning::Kind::PaceChanged:
        // The reason may be empty for a status without a text; the sentence still reads correctly,
        // as the brackets belong to the reason.
        return QStringLiteral("モールから HTTP %1%2が返りました。これからはリクエストの間隔を %3 "
                              "秒に広げます。")
            .arg(warning.Status)
            .arg(HttpStatusReasonInJapanese(warning.Status))
            .arg(warning.PaceSeconds, 0, 'f', 1);
    case RunWarning::Kind::SearchCap:
        // Zero hits stands for a total that is not known, so the text says only "more than" the
        // limit. Both "%3" are filled with the same number.
        if (warning.Hits == 0)
            return QStringLiteral("サブカテゴリー %1：価格 %2 円の商品が %3 件を超えてあり、"
                                  "商品検索サービスが示す %3 件より後は読めませんでした。")
                .arg(warning.SubCategoryId)
                .arg(GroupedNumber(warning.Price), GroupedNumber(MaxSearchHits));
        return QStringLiteral("サブカテゴリー %1：価格 %2 円の商品が %3 件あり、"
                              "商品検索サービスが示す %4 件を超える %5 件は読めませんでした。")
            .arg(warning.SubCategoryId)
            .arg(GroupedNumber(warning.Price), GroupedNumber(warning.Hits),
                 GroupedNumber(MaxSearchHits), GroupedNumber(warning.Unread));
    case RunWarning::Kind::PagesChanged:
        // Only the message of a pattern that gave up is translated here; other warnings of this
        // kind fall through to the empty result.
        if (const QString field = boundedPatternField(warning.Message); !field.isEmpty())
            return QStringLiteral("項目 %1 の読み取りパターンがこのページで処理の上限に達したため、"
                                  "この項目は空のままです。")
                .arg(field);
        break;
    case RunWarning::Kind::StoreGone:
    case RunWarning::Kind::Other:
        break;
    }
    return {};
}

} // namespace

// Changes the message in a copy only, so the caller's warning stays as it came.
QString WindowWarningLogLine(const RunWarning &warning) {
    RunWarning shown = warning;
    if (const QString japanese = warningInJapanese(warning); !japanese.isEmpty())
        shown.Message = ToUtf8(japanese);
    return ToQString(WarningLogLine(shown));
}

QString WindowWaitLogLine(const RetryScheduled &retry) {
    // The engine's formatter decides which waits are worth a line; where it gives none, the window
    // logs none either.
    if (WaitLogLine(retry).empty())
        return {};
    // Rounded up, so the wait announced is not shorter than the real one: 2.3 seconds are shown as
    // 3.
    const QString seconds = QString::number(static_cast<long long>(std::ceil(retry.WaitSeconds)));
    // The failure's own words stay as they came (a status line, the library's message).
    const QString reason = ToQString(OneLine(retry.Message));
    const QString wait =
        retry.RetryAfter
            ? QStringLiteral("応答の Retry-After に従い、%1 秒待ってから再試行します（%2）：%3")
            : QStringLiteral("%1 秒待ってから再試行します（%2）：%3");
    // All three values go in at once. With chained calls, a percent escape in the address, such as
    // "%20", could be taken for a placeholder.
    return wait.arg(seconds, reason, ToQString(OneLine(retry.Url)));
}

QString WindowErrorLogLine(const RunFailure &failure) {
    RunFailure shown = failure;
    if (const QString japanese = FailureMessageInJapanese(failure); !japanese.isEmpty())
        shown.Message = ToUtf8(japanese);
    QString line = ToQString(ErrorLogLine(shown)) + FailureReasonInJapanese(failure);
    // The status is explained for an HTTP status failure and for a refused application id. For the
    // former, FailureReasonInJapanese gave nothing, so the line does not end in two reasons.
    if ((failure.Kind == ErrorKind::Network && failure.HttpKind == HttpFailureKind::Status) ||
        failure.Detail == FailureDetail::AppIdRefused ||
        failure.Detail == FailureDetail::AppIdRefusedAfterAccepting)
        line += HttpStatusReasonInJapanese(failure.HttpStatus);
    return line;
}

// A wait hides the pace for as long as it lasts; once m_wait is cleared, the pace comes back by
// itself. With both empty the label is blank.
void RunDisplay::showPace() {
    m_ui.PaceLabel->setText(m_wait.isEmpty() ? m_pace : m_wait);
}

void RunDisplay::Show(const RunEvent &event) {
    const auto panel = [this](std::size_t index, const std::string &text) {
        m_ui.StatusPanels[index]->setText(ToQString(text));
    };
    const auto log = [this](const QString &line) { m_ui.LogView->appendPlainText(line); };
    // std::visit runs the handler before it returns, so the handlers can hold the local panel and
    // log by reference. It needs a handler for each type of event, hence the empty ones at the
    // end.
    std::visit(
        RunEventHandlers{
            [this](const RunStarted &started) {
                // A new run starts without the pace or wait of an earlier one.
                m_ui.CategoryProgress->setMaximum(started.SubCategoryCount);
                m_ui.CategoryProgress->setValue(0);
                m_pace.clear();
                m_wait.clear();
                showPace();
            },
            [&](const SubCategoryStarted &subCategory) {
                panel(0, subCategory.SubCategoryName);
                panel(1, subCategory.CategoryName);
                // Position is set when a subcategory starts, and the store bar begins again at 0
                // for it.
                m_ui.CategoryProgress->setValue(subCategory.Position);
                m_ui.StoreProgress->setValue(0);
            },
            [&](const ListingStarted &listing) {
                // Shows the place among the listings, for example "2 / 5".
                panel(3,
                      std::to_string(listing.Listing) + " / " + std::to_string(listing.Listings));
            },
            [&](const ListingPageRead &page) {
                // The path is taken from a listing's first page only; later pages leave the panel
                // as it is.
                if (page.PageInListing == 1)
                    panel(2, page.CategoryPath);
            },
            [this](const StoreStored &) {
                // The next place is worked out from the bar's present value, not from a count of
                // stores.
                m_ui.StoreProgress->setValue(NextStoreBarPosition(m_ui.StoreProgress->value()));
            },
            [&](const RunFailure &failure) {
                // A failure ends the wait before it, so the label goes back to the pace.
                m_wait.clear();
                showPace();
                log(WindowErrorLogLine(failure));
            },
            [&](const RunWarning &warning) {
                if (warning.Reason == RunWarning::Kind::PaceChanged) {
                    // Stays on the label until the run finishes or a new one starts; a later
                    // change of pace replaces it.
                    m_pace = QStringLiteral("間隔 %1 秒（モールの要請）")
                                 .arg(SecondsText(warning.PaceSeconds));
                    showPace();
                }
                log(WindowWarningLogLine(warning));
            },
            [&](const RetryScheduled &retry) {
                // Every wait, short ones too: the count stands still meanwhile.
                m_wait = QStringLiteral("再試行まで %1 秒")
                             .arg(static_cast<long long>(std::ceil(retry.WaitSeconds)));
                showPace();
                // The label shows the wait in any case, the log only when there is a line for it.
                if (const QString line = WindowWaitLogLine(retry); !line.isEmpty())
                    log(line);
            },
            [this](const PageFetched &) {
                // A page has arrived, so the retry is over; the slower pace still holds and is
                // shown again.
                m_wait.clear();
                showPace();
            },
            [this](const RunFinished &) {
                m_pace.clear();
                m_wait.clear();
                showPace();
            },
            // Nothing on the bars, the panels or the log tells of these.
            [](const StoreSkipped &) {},
            [](const SubCategoryFinished &) {},
            [](const SubCategorySkipped &) {},
            [](const SearchRequestsCounted &) {},
            [](const StoreStates &) {},
        },
        event);
}

} // namespace kestrel
