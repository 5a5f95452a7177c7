#pragma once
#include "run/RunEvents.h"

#include <QMetaType>
#include <QObject>

Q_DECLARE_METATYPE(kestrel::RunEvent)

namespace kestrel {

// Carries the run's events, made on the worker's thread, as one signal of
// plain values. Receivers on the UI thread get them queued, in order.
class RunEventsAdapter final : public QObject, public IRunEvents {
    Q_OBJECT
public:
    explicit RunEventsAdapter(QObject *parent = nullptr);

    void OnEvent(const RunEvent &event) override;

signals:
    void runEvent(const kestrel::RunEvent &event);
};

} // namespace kestrel
