#include "app/gui/CollectionWorker.h"

#include "app/gui/RunEventsAdapter.h"
#include "app/seams/ErrorDisplay.h"
#include "http/HttpClient.h"
#include "pages/CompiledRules.h"
#include "run/CollectionRun.h"
#include "store/RunStore.h"

#include <QMetaObject>

namespace kestrel {

CollectionWorker::CollectionWorker(QObject *parent)
    : QObject(parent), m_events(std::make_unique<RunEventsAdapter>()) {}

CollectionWorker::~CollectionWorker() {
    RequestStop();
    join();
}

bool CollectionWorker::Start(Database &dm, std::vector<std::int32_t> subCategoryIds,
                             RunSettings settings) {
    if (m_running)
        return false;
    join(); // a thread whose end has been reported may not be joined yet
    m_stop.store(false);
    m_running = true;
    m_thread = std::thread([this, &dm, ids = std::move(subCategoryIds),
                            settings = std::move(settings)]() mutable {
        bool failed = false;
        QString message;
        try {
            // A stop also ends the request under way.
            m_http = std::make_unique<HttpClient>(settings.Http, &m_stop);
            const std::shared_ptr<const CompiledRules> rules = RulesOrBuiltIn(settings.Rules);
            DatabaseRunStore store(dm, rules.get());
            CollectionRun run(store, *m_http, *m_events, m_stop, std::move(settings));
            run.Execute(ids);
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
