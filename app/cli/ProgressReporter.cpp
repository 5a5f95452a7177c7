#include "app/cli/ProgressReporter.h"

#include <unistd.h>

#include <ostream>

namespace kestrel::cli {

ProgressReporter::ProgressReporter(std::ostream& out) : m_out(out), m_terminal(::isatty(STDERR_FILENO) == 1) {}

void ProgressReporter::CategoryProgress(int, int)
{
    // The store bar is set back to 0 right after the category bar steps.
    m_expectReset = true;
}

void ProgressReporter::StoreProgress(int)
{
    if (m_expectReset)
        m_expectReset = false;
    else
        ++m_stored;
    redraw();
}

void ProgressReporter::StatusText(int panel, const std::string& text)
{
    if (panel == 0)
        m_subCategory = text;
    else if (panel == 3)
        m_counter = text;
    redraw();
}

void ProgressReporter::AddErrorLog(const std::string& message)
{
    clearLine();
    m_out << ErrorLogLine(message) << '\n' << std::flush;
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
