#pragma once
#include "collect/CollectionRun.h"

#include <QObject>
#include <QString>

namespace kestrel {

// Turns the run's reports, made on the worker's thread, into signals that
// carry plain values. Receivers on the UI thread get them queued, in order.
class TRunObserverAdapter final : public QObject, public IRunObserver {
    Q_OBJECT
public:
    using QObject::QObject;

    void CategoryProgress(int position, int maximum) override;
    void StoreProgress(int position) override;
    void StatusText(int panel, const std::string &text) override;
    void AddErrorLog(const std::string &message) override;

signals:
    void categoryProgress(int position, int maximum);
    void storeProgress(int position);
    void statusText(int panel, const QString &text);
    void errorLog(const QString &message);
};

} // namespace kestrel
