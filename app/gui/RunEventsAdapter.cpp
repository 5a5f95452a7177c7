#include "app/gui/RunEventsAdapter.h"

namespace kestrel {

TRunEventsAdapter::TRunEventsAdapter(QObject *parent) : QObject(parent) {
    qRegisterMetaType<TRunEvent>();
}

void TRunEventsAdapter::RunEvent(const TRunEvent &event) {
    emit runEvent(event);
}

} // namespace kestrel
