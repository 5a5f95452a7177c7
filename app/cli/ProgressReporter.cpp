/*
 * Turns run events into log lines and a progress line that is rewritten in place. OnEvent updates
 * the state an event touches, prints a line if there is one to print, and redraws when its handler
 * returns true. The m_lineShown flag tells whether a progress line is on screen and has to be
 * erased or ended before other text.
 */
#include "app/cli/ProgressReporter.h"

#include <unistd.h>

#include <ostream>

namespace kestrel::cli {

// The terminal test asks about stderr whatever stream is passed, so the stream should be one that
// writes there.
ProgressReporter::ProgressReporter(std::ostream& out) : m_out(out), m_terminal(::isatty(STDERR_FILENO) == 1) {}

void ProgressReporter::OnEvent(const RunEvent& event)
{
    // The progress line has no line break at its end, so it is erased first; otherwise the text
    // would begin in the middle of it.
    const auto line = [this](const std::string& text) {
        clearLine();
        m_out << text << '\n' << std::flush;
    };
    // Whether the event changed what the progress line says.
    const bool shown =
        std::visit(RunEventHandlers{
                       [this](const SubCategoryStarted& started) {
                           m_subCategory = started.SubCategoryName;
                           return true;
                       },
                       [this](const ListingStarted& listing) {
                           m_counter = std::to_string(listing.Listing) + " / " + std::to_string(listing.Listings);
                           return true;
                       },
                       [this](const StoreStored&) {
                           ++m_stored;
                           return true;
                       },
                       [&](const RunFailure& failure) {
                           // Printing erased the progress line, so true is returned to have it
                           // drawn again below the message.
                           line(ErrorLogLine(failure));
                           return true;
                       },
                       [&](const RunWarning& warning) {
                           line(WarningLogLine(warning));
                           return true;
                       },
                       [&](const RetryScheduled& retry) {
                           const std::string wait = WaitLogLine(retry);
                           // Nothing was printed, so the progress line still stands and needs no
                           // redraw.
                           if (wait.empty())
                               return false;
                           line(wait);
                           return true;
                       },
                       // The progress line names the sub-category, its listing and the stores stored; the
                       // account at the end counts the rest.
                       [](const RunStarted&) { return false; },
                       [](const StoreStates&) { return false; },
                       [](const ListingPageRead&) { return false; },
                       [](const StoreSkipped&) { return false; },
                       [](const PageFetched&) { return false; },
                       [](const SubCategoryFinished&) { return false; },
                       [](const SubCategorySkipped&) { return false; },
                       [](const SearchRequestsCounted&) { return false; },
                       [](const RunFinished&) { return false; },
                   },
                   event);
    if (shown)
        redraw();
}

void ProgressReporter::redraw()
{
    if (!m_terminal)
        return;
    // Carriage return goes to the first column and ESC[K erases to the end of the line, so a
    // shorter text leaves no remains of a longer one.
    m_out << "\r\033[K" << m_subCategory << "  " << m_counter << "  stores: " << m_stored << std::flush;
    m_lineShown = true;
}

void ProgressReporter::clearLine()
{
    // The flag is set only in redraw, after its terminal check, so redirected output gets no
    // escape codes.
    if (m_lineShown)
        m_out << "\r\033[K";
    m_lineShown = false;
}

void ProgressReporter::Finish()
{
    // Unlike clearLine, this keeps the last progress on screen and moves below it. A second call
    // prints nothing.
    if (m_lineShown)
        m_out << '\n' << std::flush;
    m_lineShown = false;
}

} // namespace kestrel::cli
