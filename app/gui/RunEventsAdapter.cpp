/*
 * Emits the run's events as a signal, after registering their type for queued delivery.
 */
#include "app/gui/RunEventsAdapter.h"

namespace kestrel {

RunEventsAdapter::RunEventsAdapter(QObject *parent) : QObject(parent) {
    qRegisterMetaType<RunEvent>();
}

void RunEventsAdapter::OnEvent(const RunEvent &event) {
    emit runEvent(event);
}

} // namespace kestrel
