/*
 * Works out how long to wait before a failed request is made again, and which failures deserve
 * another try. A Retry-After text is trimmed, then read as plain digits or handed to three date
 * readers in turn; a date is turned into seconds from now. That result, or nothing, goes to the
 * numeric RetryWaitSeconds, which falls back to doubling the configured wait and applies the cap.
 * The date readers are chains of DateReader steps joined by &&, so the first mismatch ends the
 * attempt. The functions keep no state between calls, and the current time is passed in by the
 * caller.
 */
#include "http/RetryPolicy.h"

#include "http/HttpClient.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrel {
namespace {

// Reads the text of an HTTP date field by field; every step fails on anything unexpected.
class DateReader {
public:
    explicit DateReader(std::string_view text) : m_text(text) {}

    bool atEnd() const { return m_pos == m_text.size(); }

    // Moves past the expected text when it comes next; on a mismatch the position stays put, which
    // lets month and the day readers try one name after another from the same place.
    bool literal(std::string_view expected)
    {
        // m_pos never passes the end of the text, so substr cannot throw here; a remainder that is
        // too short simply compares unequal.
        if (m_text.substr(m_pos, expected.size()) != expected)
            return false;
        m_pos += expected.size();
        return true;
    }

    // Exactly `digits` digits (a leading blank stands for a zero where `blankPadded`).
    bool number(int digits, int &value, bool blankPadded = false)
    {
        // Checked before any character is read, so the loop below stays inside the text.
        if (m_pos + digits > m_text.size())
            return false;
        value = 0;
        for (int i = 0; i < digits; ++i) {
            const char c = m_text[m_pos + i];
            // Just the first place may be blank: " 6" gives 6, while "6 " fails at its second
            // character.
            if (c == ' ' && blankPadded && i == 0)
                continue;
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        m_pos += digits;
        return true;
    }

    // Gives 1 for "Jan" up to 12 for "Dec", the numbering std::chrono::month uses; the names are
    // matched with exact case.
    bool month(int &value)
    {
        static constexpr std::array<std::string_view, 12> names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        for (std::size_t i = 0; i < names.size(); ++i)
            if (literal(names[i])) {
                value = static_cast<int>(i) + 1;
                return true;
            }
        return false;
    }

    bool shortDay()
    {
        static constexpr std::array<std::string_view, 7> names = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
        // any_of stops at the first name that matches, so the position moves past one name at
        // most.
        return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return literal(n); });
    }

    bool longDay()
    {
        static constexpr std::array<std::string_view, 7> names = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                                  "Friday", "Saturday", "Sunday"};
        return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return literal(n); });
    }

    bool time(int &hour, int &minute, int &second)
    {
        return number(2, hour) && literal(":") && number(2, minute) && literal(":") && number(2, second);
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

struct HttpDate {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "Sun, 06 Nov 1994 08:49:37 GMT"
bool readImfFixdate(std::string_view text, HttpDate &d)
{
    DateReader r(text);
    // For "Sunday, 06-Nov-94 ..." shortDay takes "Sun" and the next literal then meets "day, ", so
    // the text is left for readRfc850. The weekday is matched as a word and not compared with the
    // date.
    return r.shortDay() && r.literal(", ") && r.number(2, d.day) && r.literal(" ") && r.month(d.month) &&
           r.literal(" ") && r.number(4, d.year) && r.literal(" ") && r.time(d.hour, d.minute, d.second) &&
           r.literal(" GMT") && r.atEnd();
}

// "Sunday, 06-Nov-94 08:49:37 GMT"
bool readRfc850(std::string_view text, HttpDate &d)
{
    DateReader r(text);
    if (!(r.longDay() && r.literal(", ") && r.number(2, d.day) && r.literal("-") && r.month(d.month) &&
          r.literal("-") && r.number(2, d.year) && r.literal(" ") && r.time(d.hour, d.minute, d.second) &&
          r.literal(" GMT") && r.atEnd()))
        return false;
    // Two digits need a century: 94 becomes 1994 and 70 becomes 1970, while 69 becomes 2069.
    d.year += d.year < 70 ? 2000 : 1900;
    return true;
}

// "Sun Nov  6 08:49:37 1994"
bool readAsctime(std::string_view text, HttpDate &d)
{
    DateReader r(text);
    return r.shortDay() && r.literal(" ") && r.month(d.month) && r.literal(" ") && r.number(2, d.day, true) &&
           r.literal(" ") && r.time(d.hour, d.minute, d.second) && r.literal(" ") && r.number(4, d.year) && r.atEnd();
}

// Seconds since 1970 as a double: the clock's own ticks (nanoseconds on most
// systems) end in 2262, well before the dates a server may write.
std::optional<double> secondsSinceEpoch(const HttpDate &d)
{
    using namespace std::chrono;
    const year_month_day date{year{d.year}, month{static_cast<unsigned>(d.month)}, day{static_cast<unsigned>(d.day)}};
    // ok() refuses days the calendar lacks, such as 31 Feb. Second 60 is let through because a
    // leap second is written that way. The fields come from digits alone, so none can be negative.
    if (!date.ok() || d.hour > 23 || d.minute > 59 || d.second > 60)
        return std::nullopt;
    // The example date 06 Nov 1994 08:49:37 is day 9075, so the sum is 784080000 + 28800 + 2940 +
    // 37 = 784111777.
    const double days = static_cast<double>(sys_days{date}.time_since_epoch().count());
    return days * 86400.0 + d.hour * 3600.0 + d.minute * 60.0 + d.second;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<double> ParseRetryAfter(std::string_view value, std::chrono::system_clock::time_point now)
{
    value = trimmed(value);
    // Has to come before the digit test: all_of is true for an empty range, and an absent header
    // would otherwise read as a wait of 0 seconds.
    if (value.empty())
        return std::nullopt;
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Digits beyond what a double holds exactly still mean "very long".
        double seconds = 0;
        // "120" builds up as 1, 12, 120. A very long run of digits can reach infinity but does not
        // wrap round, and RetryWaitSeconds later cuts it to the cap.
        for (const char c : value)
            seconds = seconds * 10 + (c - '0');
        return seconds;
    }
    // One date serves all three attempts. A reader that fails midway may leave fields behind, but
    // the one that succeeds sets all six again.
    HttpDate date;
    if (!readImfFixdate(value, date) && !readRfc850(value, date) && !readAsctime(value, date))
        return std::nullopt;
    const auto when = secondsSinceEpoch(date);
    if (!when)
        return std::nullopt;
    // Both sides are seconds since 1970 in UTC, so their difference is the wait; it is negative
    // for a date already past.
    const double seconds = *when - std::chrono::duration<double>(now.time_since_epoch()).count();
    return std::max(0.0, seconds);
}

double RetryWaitSeconds(int attempt, double retryWait, std::optional<double> retryAfter)
{
    // With retryWait 5, attempt 3 waits 5 * 4 = 20 s, and attempt 8 would give 640 s and is cut to
    // 600. The clamp keeps the exponent between 0 and 63, so an attempt of 0 or less counts as the
    // first and a huge one keeps the power finite.
    double wait = 0;
    if (retryAfter)
        wait = *retryAfter;
    else
        wait = std::max(0.0, retryWait) * std::pow(2.0, std::clamp(attempt, 1, 64) - 1);
    if (!(wait >= 0)) // NaN
        return 0;
    return std::min(wait, MaxRetryWaitSeconds);
}

// A header that cannot be read gives nothing, and so leads to the same doubling as a missing one.
double RetryWaitSeconds(int attempt, double retryWait, std::string_view retryAfterHeader,
                        std::chrono::system_clock::time_point now)
{
    return RetryWaitSeconds(attempt, retryWait, ParseRetryAfter(retryAfterHeader, now));
}

bool IsRetryable(const Error &failure)
{
    // The HTTP details are consulted for network failures alone; another kind is refused whatever
    // its data holds.
    if (failure.Kind() != ErrorKind::Network)
        return false;
    switch (failure.Data().HttpKind) {
    case HttpFailureKind::Connection:
    case HttpFailureKind::TimeOut:
        return true;
    case HttpFailureKind::Status: {
        // Other statuses, 404 for instance, are treated as final answers that a repeat would not
        // change.
        const int status = failure.Data().Status;
        return status == 429 || status == 489 || status == 500 || status == 502 || status == 503 || status == 504;
    }
    default:
        return false;
    }
}

bool IsTooManyRequests(const Error &failure)
{
    const ErrorData &data = failure.Data();
    return failure.Kind() == ErrorKind::Network && data.HttpKind == HttpFailureKind::Status &&
           (data.Status == 429 || data.Status == 489);
}

// Repeated calls starting from 0 give 1, 2, 4, 8, 16, 32 and then 60, where the pace stays.
double NextPaceSeconds(double paceSeconds)
{
    return std::min(MaxPaceSeconds, std::max(2 * paceSeconds, 1.0));
}

} // namespace kestrel
