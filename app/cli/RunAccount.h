#pragma once
#include "run/RunEvents.h"

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>

namespace kestrel::cli {

// Counts what a run did, from its events, for the account at its end.
class RunAccount : public IRunEvents {
public:
    // The account's groups of failures, in the order it names them.
    enum class FailureGroup { HttpStatus, TimeOut, Connection, Size, Decoding, Other };

    RunAccount();

    void OnEvent(const RunEvent& event) override;

    // A few lines a person reads at a glance.
    void Print(std::ostream& out, int subCategoriesAsked) const;
    // The same as a JSON document.
    std::string Json(int subCategoriesAsked) const;

    int SubCategoriesFinished() const { return m_finished; }
    // Nothing finished and nothing stored, because of failures (not a stop):
    // the run failed as a whole, whatever it exports.
    bool FailedAsAWhole() const
    {
        return m_finished + m_skippedSubCategories == 0 && m_stored == 0 && m_failures > 0 && !m_stopped;
    }
    // The same for a store list, whose one pseudo sub-category finishes whatever
    // its pages gave: its stores are its requests, and none was stored, found
    // gone or kept from an earlier run.
    bool EveryStoreFailed() const
    {
        return m_stored == 0 && m_gone == 0 && m_skippedStores == 0 && m_skippedSubCategories == 0 && m_failures > 0 &&
               !m_stopped;
    }
    // The report names removed stores ("gone") when the rules can tell them.
    void SetCountsGone(bool counts) { m_countsGone = counts; }
    // An update's account counts each state it found (see StoreState).
    void SetCountsStates(bool counts) { m_countsStates = counts; }

private:
    double elapsedSeconds() const;
    long pagesFetched() const { return m_listingPages + m_storePages; }

    std::chrono::steady_clock::time_point m_start;
    int m_finished = 0;
    int m_skippedSubCategories = 0;
    long m_stored = 0;
    long m_skippedStores = 0;
    long m_listingPages = 0;
    long m_storePages = 0;
    long m_retries = 0;
    long m_warnings = 0;
    long m_gone = 0; // profile pages of stores no longer in the mall
    long m_failures = 0;
    static FailureGroup groupOf(const RunFailure& failure);
    std::map<FailureGroup, long> m_failuresByKind;
    std::map<int, long> m_failuresByStatus;
    std::optional<SearchRequestsCounted> m_search;
    bool m_stopped = false;
    bool m_countsGone = false;
    bool m_countsStates = false;
    std::map<StoreState, long> m_states;
};

// Passes every event on to two receivers, in order.
class RunEventsPair : public IRunEvents {
public:
    RunEventsPair(IRunEvents& first, IRunEvents& second) : m_first(first), m_second(second) {}
    void OnEvent(const RunEvent& event) override
    {
        m_first.OnEvent(event);
        m_second.OnEvent(event);
    }

private:
    IRunEvents& m_first;
    IRunEvents& m_second;
};

} // namespace kestrel::cli
