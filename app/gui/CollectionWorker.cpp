#include "app/gui/CollectionWorker.h"

#include "app/gui/ErrorDisplay.h"
#include "app/gui/RunObserverAdapter.h"
#include "collect/CollectionRun.h"
#include "collect/HttpClient.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>

namespace kestrel {

TCollectionWorker::TCollectionWorker(QObject *parent)
    : QObject(parent), m_http(std::make_unique<THttpClient>()),
      m_observer(std::make_unique<TRunObserverAdapter>()) {}

TCollectionWorker::~TCollectionWorker() {
    RequestStop();
    join();
}

bool TCollectionWorker::Start(TDM &dm, TIntegerDynArray subCategoryIds) {
    if (m_running)
        return false;
    join(); // a thread whose end has been reported may not be joined yet
    m_stop.store(false);
    m_running = true;
    m_thread = std::thread([this, &dm, ids = std::move(subCategoryIds)] {
        bool failed = false;
        QString message;
        try {
            TCollectionRun run(dm, *m_http, *m_observer, m_stop);
            run.Execute(ids);
        } catch (...) {
            failed = true;
            message = CurrentExceptionMessage();
        }
        // Queued behind every update the run has posted, so it arrives last.
        QMetaObject::invokeMethod(
            this, [this, failed, message] { threadEnded(failed, message); }, Qt::QueuedConnection);
    });
    return true;
}

void TCollectionWorker::threadEnded(bool failed, const QString &errorMessage) {
    join();
    m_running = false;
    emit finished(failed, errorMessage);
}

void TCollectionWorker::join() {
    if (m_thread.joinable())
        m_thread.join();
}

void TCollectionWorker::WaitServingEvents() {
    if (!m_running)
        return;
    QEventLoop loop;
    connect(this, &TCollectionWorker::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace kestrel
