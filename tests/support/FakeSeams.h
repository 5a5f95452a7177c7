#pragma once
// The windows' seams answered by the test: every question is recorded and
// answered from a queue, never by a person.
#include "app/seams/Desktop.h"
#include "app/seams/Dialogs.h"

#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <vector>

namespace kestrel::test {

class FakeDialogs final : public IDialogs {
public:
    struct Notice {
        QString kind; // "information", "warning", "error", "confirm", "choose"
        QString text;
    };

    std::vector<Notice> notices;
    std::deque<Answer> confirmAnswers; // empty: Cancel
    std::deque<int> choiceAnswers;     // button indexes for Choose; empty: the escape button
    std::vector<QStringList> choiceButtons;
    std::deque<QString> fileAnswers; // for save and open dialogs; empty: cancelled
    // The filter chosen in a save dialog; empty: the preselected one.
    std::deque<QString> filterAnswers;
    std::vector<FileDialogOptions> saveDialogs;
    std::vector<FileDialogOptions> openDialogs;
    // Runs while a notice is "on screen" (a modal box), e.g. to look at the window then.
    std::function<void(const Notice &)> whileShown;

    void Information(QWidget *, const QString &text) override {
        record(QStringLiteral("information"), text);
    }
    void Warning(QWidget *, const QString &text) override {
        record(QStringLiteral("warning"), text);
    }
    void Error(QWidget *, const QString &text) override { record(QStringLiteral("error"), text); }
    Answer Confirm(QWidget *, const QString &text) override {
        record(QStringLiteral("confirm"), text);
        if (confirmAnswers.empty())
            return Answer::Cancel;
        const Answer answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    int Choose(QWidget *, Icon, const QString &text, const QStringList &buttons,
               int escapeButton) override {
        choiceButtons.push_back(buttons);
        record(QStringLiteral("choose"), text);
        if (choiceAnswers.empty())
            return escapeButton;
        const int answer = choiceAnswers.front();
        choiceAnswers.pop_front();
        return answer;
    }
    QString SaveFileName(QWidget *, const FileDialogOptions &options,
                         QString *chosenFilter = nullptr) override {
        saveDialogs.push_back(options);
        QString filter =
            options.selectedFilter.isEmpty() ? options.filters.value(0) : options.selectedFilter;
        if (!filterAnswers.empty()) {
            filter = filterAnswers.front();
            filterAnswers.pop_front();
        }
        if (chosenFilter != nullptr)
            *chosenFilter = filter;
        return nextFile();
    }
    QString OpenFileName(QWidget *, const FileDialogOptions &options) override {
        openDialogs.push_back(options);
        return nextFile();
    }

    QStringList texts(const QString &kind) const {
        QStringList result;
        for (const Notice &notice : notices)
            if (notice.kind == kind)
                result << notice.text;
        return result;
    }

private:
    void record(const QString &kind, const QString &text) {
        notices.push_back({kind, text});
        if (whileShown)
            whileShown(notices.back());
    }
    QString nextFile() {
        if (fileAnswers.empty())
            return {};
        QString file = fileAnswers.front();
        fileAnswers.pop_front();
        return file;
    }
};

class FakeDesktop final : public IDesktop {
public:
    struct HelpRequest {
        QString helpFile;
        int topic = -1;
    };

    std::vector<QString> started;
    std::vector<QUrl> openedUrls;
    std::vector<HelpRequest> help;

    void StartDetached(const QString &program) override { started.push_back(program); }
    bool opens = true; // false: as a desktop without a launcher
    bool OpenUrl(const QUrl &url) override {
        openedUrls.push_back(url);
        return opens;
    }
    void ShowHelp(QWidget *, const QString &helpFile, int topic) override {
        help.push_back({helpFile, topic});
    }
};

} // namespace kestrel::test
