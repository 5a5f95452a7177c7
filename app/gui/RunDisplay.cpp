#include "app/gui/RunDisplay.h"

#include "app/gui/FormMainUi.h"
#include "app/seams/QtText.h"
#include "http/HttpClient.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <cmath>

namespace kestrel {

QString FailureReasonInJapanese(TFailureKind kind) {
    switch (kind) {
    case TFailureKind::TimeOut:
        return QStringLiteral("（時間内に応答がありませんでした）");
    case TFailureKind::Connection:
        return QStringLiteral("（接続できませんでした。ネットワークの設定を確認してください）");
    default:
        return {};
    }
}

QString FailureMessageInJapanese(TFailureDetail detail) {
    switch (detail) {
    case TFailureDetail::RepeatedListingPage:
        return QStringLiteral(
            "このサブカテゴリーで既に読んだ一覧ページです。ここで巡回を終えます。");
    case TFailureDetail::HeaderTooLarge:
        return QStringLiteral("応答のヘッダーが大きすぎます。");
    case TFailureDetail::TooManyRedirects:
        return QStringLiteral("リダイレクトが %1 回を超えて続きました。")
            .arg(THttpClient::MaxRedirects);
    case TFailureDetail::RedirectNotValid:
        return QStringLiteral("リダイレクト先が正しい URL ではないため、たどりませんでした。");
    case TFailureDetail::RedirectToOtherHost:
        return QStringLiteral("リダイレクト先が別のホストのため、たどりませんでした"
                              "（たどるのは同じホストか、同じホストの https:// だけです）。");
    case TFailureDetail::BodyTooLarge:
        // The window's client keeps the default limit.
        return QStringLiteral("ページが %1 バイトを超えています。")
            .arg(static_cast<qulonglong>(THttpClient::MaxBodyBytes));
    case TFailureDetail::None:
        break;
    }
    return {};
}

QString WindowWaitLogLine(const TRetryScheduled &retry) {
    if (WaitLogLine(retry).empty())
        return {};
    const QString seconds = QString::number(static_cast<long long>(std::ceil(retry.WaitSeconds)));
    // The failure's own words stay as they came (a status line, the library's message).
    const QString reason = ToQString(OneLine(retry.Message));
    const QString wait =
        retry.RetryAfter
            ? QStringLiteral("応答の Retry-After に従い、%1 秒待ってから再試行します（%2）：%3")
            : QStringLiteral("%1 秒待ってから再試行します（%2）：%3");
    return wait.arg(seconds, reason, ToQString(OneLine(retry.Url)));
}

QString WindowErrorLogLine(const TRunFailure &failure) {
    TRunFailure shown = failure;
    if (const QString japanese = FailureMessageInJapanese(failure.Detail); !japanese.isEmpty())
        shown.Message = ToUtf8(japanese);
    return ToQString(ErrorLogLine(shown)) + FailureReasonInJapanese(failure.Kind);
}

void TRunDisplay::Show(const TRunEvent &event) {
    const auto panel = [this](std::size_t index, const std::string &text) {
        m_ui.StatusPanels[index]->setText(ToQString(text));
    };
    const auto log = [this](const QString &line) { m_ui.MemoLog->appendPlainText(line); };
    std::visit(TRunEventHandlers{
                   [this](const TRunStarted &started) {
                       m_ui.ProgressBarCategory->setMaximum(started.SubCategoryCount);
                       m_ui.ProgressBarCategory->setValue(0);
                   },
                   [&](const TSubCategoryStarted &subCategory) {
                       panel(0, subCategory.SubCategoryName);
                       panel(1, subCategory.CategoryName);
                       m_ui.ProgressBarCategory->setValue(subCategory.Position);
                       m_ui.ProgressBarStore->setValue(0);
                   },
                   [&](const TListingStarted &listing) {
                       panel(3, std::to_string(listing.Listing) + " / " +
                                    std::to_string(listing.Listings));
                   },
                   [&](const TListingPageRead &page) {
                       if (page.PageInListing == 1)
                           panel(2, page.CategoryPath);
                   },
                   [this](const TStoreStored &) {
                       m_ui.ProgressBarStore->setValue(
                           NextStoreBarPosition(m_ui.ProgressBarStore->value()));
                   },
                   [&](const TRunFailure &failure) { log(WindowErrorLogLine(failure)); },
                   [&](const TRunWarning &warning) { log(ToQString(WarningLogLine(warning))); },
                   [&](const TRetryScheduled &retry) {
                       if (const QString line = WindowWaitLogLine(retry); !line.isEmpty())
                           log(line);
                   },
                   // Nothing on the bars, the panels or the log tells of these.
                   [](const TStoreSkipped &) {},
                   [](const TPageFetched &) {},
                   [](const TSubCategoryFinished &) {},
                   [](const TSubCategorySkipped &) {},
                   [](const TSearchRequestsCounted &) {},
                   [](const TRunFinished &) {},
                   [](const TStoreStates &) {},
               },
               event);
}

} // namespace kestrel
