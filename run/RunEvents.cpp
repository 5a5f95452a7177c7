/*
 * Builds the lines and warnings that tell of the run's failures, pace changes and waits. Text from
 * outside goes through OneLine in the log lines, so that one event stays on one line.
 */
#include "run/RunEvents.h"

#include <cmath>
#include <cstdio>

namespace kestrel {

std::string OneLine(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would compare as negative and be escaped; as
        // unsigned they pass through, which keeps multi-byte text whole.
        const auto byte = static_cast<unsigned char>(c);
        // A line feed, 0x0A, becomes %0A. A percent sign already in the text is left alone, so the
        // result cannot be reliably turned back.
        if (byte < 0x20 || byte == 0x7F) {
            line += '%';
            line += hex[byte >> 4];
            line += hex[byte & 0x0F];
        } else {
            line += c;
        }
    }
    return line;
}

std::string ErrorLogLine(const std::string& message)
{
    return "[Error]" + message;
}

std::string ErrorLogLine(const RunFailure& failure)
{
    // A failure of a whole sub-category is written without a URL.
    if (failure.Level == FailureLevel::SubCategory)
        return ErrorLogLine(OneLine(failure.Message));
    return ErrorLogLine(OneLine(failure.Message) + "(" + OneLine(failure.Url) + ")");
}

std::string BoundedPatternWarning(const std::string& field)
{
    return "The pattern of " + field + " gave up at its limit of work on this page; the field is left empty.";
}

std::string PaceWarningMessage(int status, double paceSeconds)
{
    char pace[32];
    std::snprintf(pace, sizeof pace, "%.1f", paceSeconds);
    return "The mall answered " + std::to_string(status) + ": from now on " + pace + " s between requests.";
}

RunWarning PaceWarning(int status, double paceSeconds, const std::string& url)
{
    RunWarning warning{PaceWarningMessage(status, paceSeconds), url, RunWarning::Kind::PaceChanged};
    warning.Status = status;
    warning.PaceSeconds = paceSeconds;
    return warning;
}

std::string WarningLogLine(const RunWarning& warning)
{
    return "[Warning]" + OneLine(warning.Message) + "(" + OneLine(warning.Url) + ")";
}

std::string WaitLogLine(const RetryScheduled& retry)
{
    // An empty string means there is no line to write. The negated test also sends a NaN wait this
    // way.
    if (!(retry.WaitSeconds > LongWaitSeconds))
        return {};
    char seconds[32];
    // Rounded up, so the line does not promise too short a wait: 90.2 s would be shown as 91.
    std::snprintf(seconds, sizeof seconds, "%.0f", std::ceil(retry.WaitSeconds));
    return std::string("Waiting ") + seconds + " s before trying again (" +
           (retry.RetryAfter ? "Retry-After of " : "after ") + OneLine(retry.Message) + "): " + OneLine(retry.Url);
}

} // namespace kestrel
