/*
 * Passes a run's progress, panel texts and error messages on as signals; texts are converted to
 * QString before the emit, so receivers get Qt values.
 */
#include "app/gui/RunObserverAdapter.h"

#include "app/gui/QtText.h"

namespace kestrel {

void TRunObserverAdapter::CategoryProgress(int position, int maximum) {
    emit categoryProgress(position, maximum);
}

void TRunObserverAdapter::StoreProgress(int position) {
    emit storeProgress(position);
}

void TRunObserverAdapter::StatusText(int panel, const std::string &text) {
    emit statusText(panel, ToQString(text));
}

void TRunObserverAdapter::AddErrorLog(const std::string &message) {
    emit errorLog(ToQString(message));
}

} // namespace kestrel
