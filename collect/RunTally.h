#pragma once
#include "run/RunEvents.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace kestrel {

// The account's groups of failures, in the order it names them.
enum class FailureGroup { HttpStatus, TimeOut, Connection, Size, Decoding, Other };

// The group a failure is counted in: by the core's kind, and a failed GET's by the client's.
FailureGroup FailureGroupOf(const RunFailure& failure);

// What a run did, counted from its events: the command line's account and the
// window's end line both read it.
struct RunSummary {
    int SubCategoriesFinished = 0;
    int SubCategoriesSkipped = 0; // finished by an earlier run
    long Stored = 0;
    long Skipped = 0; // stores already stored: nothing downloaded
    long ListingPages = 0;
    long StorePages = 0;
    long Retries = 0;
    long Warnings = 0;             // every warning
    long PagesChangedWarnings = 0; // pages that stopped matching the reading rules
    long Gone = 0;                 // profile pages of stores no longer in the mall
    long Failures = 0;
    std::string FirstFailure; // the message of the first failure
    std::map<FailureGroup, long> FailuresByKind;
    std::map<int, long> FailuresByStatus;
    std::map<StoreState, long> States;
    std::optional<SearchRequestsCounted> Search;
    bool Stopped = false;
    double ElapsedSeconds = 0;
    // What the account names: removed stores when the rules can tell them, and an update's states.
    bool CountsGone = false;
    bool CountsStates = false;

    long PagesFetched() const { return ListingPages + StorePages; }
    // Nothing finished and nothing stored, because of failures (not a stop):
    // the run failed as a whole, whatever it exports.
    bool FailedAsAWhole() const
    {
        return SubCategoriesFinished + SubCategoriesSkipped == 0 && Stored == 0 && Failures > 0 && !Stopped;
    }
    // The same for a store list, whose one pseudo sub-category finishes whatever
    // its pages gave: its stores are its requests, and none was stored, found
    // gone or kept from an earlier run.
    bool EveryStoreFailed() const
    {
        return Stored == 0 && Gone == 0 && Skipped == 0 && SubCategoriesSkipped == 0 && Failures > 0 && !Stopped;
    }
};

// Counts the events into a summary; the time runs from its making.
class RunTally : public IRunEvents {
public:
    RunTally() : m_start(std::chrono::steady_clock::now()) {}

    void OnEvent(const RunEvent& event) override;

    const RunSummary& Summary() const { return m_summary; }
    RunSummary& Summary() { return m_summary; }
    // The time since the tally was made, kept in the summary.
    void StopClock();

private:
    std::chrono::steady_clock::time_point m_start;
    RunSummary m_summary;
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

} // namespace kestrel
