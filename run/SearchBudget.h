#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace kestrel {

// The item search service allows an application id so many requests a day
// (50,000 by its help pages). The count of the day is kept per id in a ledger
// file of the user's, under a digest of the id, never the id, so that every run
// of the day spends from the same budget. The service does not say when its day
// begins; Japan's midnight is taken, the service's home.
class SearchBudget {
public:
    using ClockFunction = std::function<std::chrono::system_clock::time_point()>;
    static constexpr long DefaultLimit = 50000;

    // ledger: the file; empty: the count lives only as long as the object.
    SearchBudget(long limit, const std::string& appId, std::filesystem::path ledger, ClockFunction clock = {});

    // Before each request to the service, retries included: counts it, or throws
    // Error (SearchBudgetSpent) when the day's budget is used.
    void Spend();

    long Limit() const { return m_limit; }
    long UsedToday() const;
    long Left() const;
    long SpentByThisRun() const { return m_spentByThisRun; }
    // When the next day's budget begins, e.g. "2026-12-19 00:00 JST".
    std::string RenewsAt() const;

    // The Japanese calendar day of a moment, "YYYY-MM-DD".
    static std::string JapanDay(std::chrono::system_clock::time_point when);

private:
    void load();
    void save(nlohmann::json ledger) const;
    std::string today() const;

    long m_limit;
    std::string m_key; // the id's digest
    std::filesystem::path m_ledger;
    ClockFunction m_clock;
    std::string m_day;
    long m_used = 0;
    long m_spentByThisRun = 0;
};

} // namespace kestrel
