#pragma once
#include <QDialog>

class QTextBrowser;

namespace kestrel {

// The help viewer: the help file is an HTML document with one anchor per
// topic ("topic0", "topic152", ...), shown in a browser window of our own so
// nothing has to be installed to read it.
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent);

    void ShowTopic(const QString &helpFile, int topic);
    QString CurrentSource() const;

    // One help window per top-level window, reused; it belongs to that window,
    // so a modal dialog's help stays usable while the dialog runs.
    static HelpWindow *Show(QWidget *parent, const QString &helpFile, int topic);

private:
    QTextBrowser *m_browser;
};

QString TopicAnchor(int topic);

} // namespace kestrel
