#pragma once
#include <chrono>
#include <optional>
#include <string_view>

namespace kestrel {

class Error;

// No wait before a retry is longer than this, whatever the server or the settings ask.
constexpr double MaxRetryWaitSeconds = 600.0;

// The seconds a Retry-After value asks for, counted from now: delta-seconds, or an
// HTTP date (IMF-fixdate, RFC 850 or asctime form; a date in the past gives 0).
// Anything else gives nothing. Not capped here.
std::optional<double> ParseRetryAfter(std::string_view value, std::chrono::system_clock::time_point now);

// The wait before the retry that follows failed try number `attempt` (1 for the first
// try): retryAfter when the answer had one, else retryWait doubled at each further
// try; never more than MaxRetryWaitSeconds, never negative.
double RetryWaitSeconds(int attempt, double retryWait, std::optional<double> retryAfter);

// The same, with the Retry-After header's text as received (empty: none).
double RetryWaitSeconds(int attempt, double retryWait, std::string_view retryAfterHeader,
                        std::chrono::system_clock::time_point now);

// Whether a failure may pass if the request is made again: a connection failure, a
// time-out, or status 429, 489, 500, 502, 503 or 504.
bool IsRetryable(const Error &failure);

// The mall asks for fewer requests: status 429, or the 489 it answers fast crawlers with.
bool IsTooManyRequests(const Error &failure);

// The pace after such an answer: twice the pace, at least 1 s, at most MaxPaceSeconds.
constexpr double MaxPaceSeconds = 60.0;
double NextPaceSeconds(double paceSeconds);

} // namespace kestrel
