#pragma once
#include "run/RunEvents.h"

#include <QMetaType>
#include <QObject>

Q_DECLARE_METATYPE(kestrel::TRunEvent)

namespace kestrel {

// Carries the run's events, made on the worker's thread, as one signal of
// plain values. Receivers on the UI thread get them queued, in order.
class TRunEventsAdapter final : public QObject, public IRunEvents {
    Q_OBJECT
public:
    explicit TRunEventsAdapter(QObject *parent = nullptr);

    void RunEvent(const TRunEvent &event) override;

signals:
    void runEvent(const kestrel::TRunEvent &event);
};

} // namespace kestrel
