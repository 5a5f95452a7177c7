#pragma once

#include <QProxyStyle>

namespace kestrel {

// Qt elides a column title before it leaves room for the sort indicator, then centres
// the title in the narrower label rect, which cuts both of its ends. This style elides
// the label once more to the rect it is drawn in, so a title always keeps its start
// and ends in "…".
class HeaderLabelStyle : public QProxyStyle {
public:
    // Takes ownership of base, as QProxyStyle does.
    explicit HeaderLabelStyle(QStyle *base);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
};

} // namespace kestrel
