#include "app/cli/ProgressReporter.h"

#include <unistd.h>

#include <ostream>

namespace kestrel::cli {

ProgressReporter::ProgressReporter(std::ostream& out) : m_out(out), m_terminal(::isatty(STDERR_FILENO) == 1) {}

void ProgressReporter::RunEvent(const TRunEvent& event)
{
    const auto line = [this](const std::string& text) {
        clearLine();
        m_out << text << '\n' << std::flush;
    };
    // Whether the event changed what the progress line says.
    const bool shown =
        std::visit(TRunEventHandlers{
                       [this](const TSubCategoryStarted& started) {
                           m_subCategory = started.SubCategoryName;
                           return true;
                       },
                       [this](const TListingStarted& listing) {
                           m_counter = std::to_string(listing.Listing) + " / " + std::to_string(listing.Listings);
                           return true;
                       },
                       [this](const TStoreStored&) {
                           ++m_stored;
                           return true;
                       },
                       [&](const TRunFailure& failure) {
                           line(ErrorLogLine(failure));
                           return true;
                       },
                       [&](const TRunWarning& warning) {
                           line(WarningLogLine(warning));
                           return true;
                       },
                       [&](const TRetryScheduled& retry) {
                           const std::string wait = WaitLogLine(retry);
                           if (wait.empty())
                               return false;
                           line(wait);
                           return true;
                       },
                       // The progress line names the sub-category, its listing and the stores stored; the
                       // account at the end counts the rest.
                       [](const TRunStarted&) { return false; },
                       [](const TStoreStates&) { return false; },
                       [](const TListingPageRead&) { return false; },
                       [](const TStoreSkipped&) { return false; },
                       [](const TPageFetched&) { return false; },
                       [](const TSubCategoryFinished&) { return false; },
                       [](const TSubCategorySkipped&) { return false; },
                       [](const TSearchRequestsCounted&) { return false; },
                       [](const TRunFinished&) { return false; },
                   },
                   event);
    if (shown)
        redraw();
}

void ProgressReporter::redraw()
{
    if (!m_terminal)
        return;
    m_out << "\r\033[K" << m_subCategory << "  " << m_counter << "  stores: " << m_stored << std::flush;
    m_lineShown = true;
}

void ProgressReporter::clearLine()
{
    if (m_lineShown)
        m_out << "\r\033[K";
    m_lineShown = false;
}

void ProgressReporter::Finish()
{
    if (m_lineShown)
        m_out << '\n' << std::flush;
    m_lineShown = false;
}

} // namespace kestrel::cli
