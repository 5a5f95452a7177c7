#include "app/cli/ProgressReporter.h"

#include <unistd.h>

#include <ostream>

namespace kestrel::cli {

ProgressReporter::ProgressReporter(std::ostream& out) : m_out(out), m_terminal(::isatty(STDERR_FILENO) == 1) {}

void ProgressReporter::RunEvent(const TRunEvent& event)
{
    if (const auto* started = std::get_if<TSubCategoryStarted>(&event)) {
        m_subCategory = started->SubCategoryName;
    } else if (const auto* listing = std::get_if<TListingStarted>(&event)) {
        m_counter = std::to_string(listing->Listing) + " / " + std::to_string(listing->Listings);
    } else if (std::holds_alternative<TStoreStored>(event)) {
        ++m_stored;
    } else if (const auto* failure = std::get_if<TRunFailure>(&event)) {
        clearLine();
        m_out << ErrorLogLine(*failure) << '\n' << std::flush;
    } else if (const auto* warning = std::get_if<TRunWarning>(&event)) {
        clearLine();
        m_out << WarningLogLine(*warning) << '\n' << std::flush;
    } else if (const auto* retry = std::get_if<TRetryScheduled>(&event)) {
        const std::string line = WaitLogLine(*retry);
        if (line.empty())
            return;
        clearLine();
        m_out << line << '\n' << std::flush;
    } else {
        return;
    }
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
