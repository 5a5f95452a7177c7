#pragma once
#include <QLabel>

namespace kestrel {

// A label that reports a left click, for a link drawn as plain underlined text.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace kestrel
