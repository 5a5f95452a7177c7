#pragma once
#include "run/RunEvents.h"

#include <iosfwd>
#include <string>

namespace kestrel::cli {

// Shows a run on the terminal: "[Error]" lines as the window's log has them,
// and, when stderr is a terminal, one progress line rewritten in place.
class ProgressReporter : public IRunEvents {
public:
    explicit ProgressReporter(std::ostream& out);

    void OnEvent(const RunEvent& event) override;

    // Ends the progress line, if one is shown.
    void Finish();

private:
    void redraw();
    void clearLine();

    std::ostream& m_out;
    bool m_terminal;
    bool m_lineShown = false;
    long m_stored = 0;
    std::string m_subCategory;
    std::string m_counter;
};

} // namespace kestrel::cli
