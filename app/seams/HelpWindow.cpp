/*
 * Shows a topic of the help file in a window that Show finds again among the owner's children or
 * else creates. ShowTopic turns the topic number into the anchor and loads the file there.
 */
#include "app/seams/HelpWindow.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace kestrel {

QString TopicAnchor(int topic) {
    return QStringLiteral("topic%1").arg(topic);
}

HelpWindow::HelpWindow(QWidget *parent)
    : QDialog(parent, Qt::Window), m_browser(new QTextBrowser(this)) {
    // Show looks the window up by this name; if the two differ, each call opens another window.
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Kestrel ヘルプ"));
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    m_browser->setOpenExternalLinks(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(640, 480);
}

void HelpWindow::ShowTopic(const QString &helpFile, int topic) {
    QUrl url = QUrl::fromLocalFile(QFileInfo(helpFile).absoluteFilePath());
    // Topic 152 gives the fragment "topic152", which must match an anchor in the file.
    url.setFragment(TopicAnchor(topic));
    if (!QFileInfo::exists(helpFile)) {
        m_browser->setPlainText(
            QStringLiteral("ヘルプファイル %1 が見つかりません。").arg(helpFile));
        return;
    }
    // The name ends in ".chm"; say outright that it is HTML.
    m_browser->setSource(url, QTextDocument::HtmlResource);
}

QString HelpWindow::CurrentSource() const {
    return m_browser->source().toString();
}

HelpWindow *HelpWindow::Show(QWidget *parent, const QString &helpFile, int topic) {
    // Without a parent there is nothing to search, so a new window without an owner is made.
    QWidget *owner = parent ? parent->window() : nullptr;
    auto *window = owner ? owner->findChild<HelpWindow *>(QStringLiteral("HelpWindow"),
                                                          Qt::FindDirectChildrenOnly)
                         : nullptr;
    if (!window) {
        window = new HelpWindow(owner);
        // Closing destroys the window, so a later call builds a new one.
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Shown first, so the topic is scrolled to in the final layout.
    window->show();
    window->ShowTopic(helpFile, topic);
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace kestrel
