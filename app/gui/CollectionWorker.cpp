#include "app/gui/CollectionWorker.h"

#include "app/gui/RunEventsAdapter.h"
#include "app/seams/ErrorDisplay.h"

#include <QMetaObject>

namespace kestrel {

CollectionWorker::CollectionWorker(QObject *parent)
    : QObject(parent), m_events(std::make_unique<RunEventsAdapter>()) {}

CollectionWorker::~CollectionWorker() {
    RequestStop();
    join();
}

bool CollectionWorker::Start(Database &database, std::unique_ptr<Collector> collector) {
    if (m_running)
        return false;
    join(); // a thread whose end has been reported may not be joined yet
    m_stop.store(false);
    m_running = true;
    m_collector = std::move(collector);
    m_thread = std::thread([this, &database] {
        bool failed = false;
        QString message;
        try {
            // A stop also ends the request under way.
            const CollectOutcome outcome = m_collector->Collect(database, *m_events, m_stop);
            if (outcome.RunFailure)
                std::rethrow_exception(outcome.RunFailure);
        } catch (...) {
            failed = true;
            message = CurrentFailureText();
        }
        // Queued behind every update the run has posted, so it arrives last.
        QMetaObject::invokeMethod(
            this, [this, failed, message] { threadEnded(failed, message); }, Qt::QueuedConnection);
    });
    return true;
}

void CollectionWorker::threadEnded(bool failed, const QString &errorMessage) {
    join();
    m_running = false;
    emit finished(failed, errorMessage);
}

void CollectionWorker::join() {
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace kestrel
