/*
 * Emits clicked() when the left button is released inside the label, not when dragged off it.
 */
#include "app/gui/ClickableLabel.h"

#include <QMouseEvent>

namespace kestrel {

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace kestrel
