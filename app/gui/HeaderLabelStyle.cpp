/*
 * Draws header labels with their text shortened to the space really available, and passes other
 * elements, and labels without text, to the base style unchanged.
 */
#include "app/gui/HeaderLabelStyle.h"

#include <QStyleOptionHeader>

#include <algorithm>

namespace kestrel {

HeaderLabelStyle::HeaderLabelStyle(QStyle *base) : QProxyStyle(base) {}

void HeaderLabelStyle::drawControl(ControlElement element, const QStyleOption *option,
                                   QPainter *painter, const QWidget *widget) const {
    const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option);
    if (element != CE_HeaderLabel || header == nullptr || header->text.isEmpty()) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The option is const and belongs to the caller, so the shortened text goes into a copy.
    QStyleOptionHeader label = *header;
    int room = label.rect.width();
    if (!label.icon.isNull())
        room -= pixelMetric(PM_SmallIconSize, option, widget) + 2; // as the label lays it out
    // A 100 pixel label with a 16 pixel icon leaves 82 for text; a very narrow column could go
    // below zero, hence the lower bound.
    label.text = label.fontMetrics.elidedText(label.text, Qt::ElideRight, std::max(room, 0));
    QProxyStyle::drawControl(element, &label, painter, widget);
}

} // namespace kestrel
