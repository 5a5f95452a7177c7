#include "run/SearchBudget.h"

#include "os/Digest.h"
#include "os/Fs.h"
#include "os/Paths.h"
#include "text/Error.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kestrel {
namespace {

constexpr auto JapanOffset = std::chrono::hours(9); // no summer time

// A ledger larger than this is not one of ours: it is left unread, and replaced.
constexpr std::uintmax_t MaxLedgerBytes = 1024 * 1024;

nlohmann::json readLedger(const std::filesystem::path& file)
{
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error) ||
        std::filesystem::file_size(file, error) > MaxLedgerBytes)
        return nlohmann::json::object();
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    nlohmann::json ledger = nlohmann::json::parse(text, nullptr, false);
    return ledger.is_object() ? ledger : nlohmann::json::object();
}

// The count the ledger holds for the key on the day; 0 when it holds none.
long usedOn(const nlohmann::json& ledger, const std::string& key, const std::string& day)
{
    const auto entry = ledger.find(key);
    if (entry == ledger.end() || !entry->is_object())
        return 0;
    const auto kept = entry->find("day");
    const auto requests = entry->find("requests");
    if (kept == entry->end() || !kept->is_string() || kept->get<std::string>() != day || requests == entry->end() ||
        !requests->is_number_integer() || requests->get<long long>() < 0)
        return 0;
    return static_cast<long>(std::min<long long>(requests->get<long long>(), 1'000'000'000));
}

} // namespace

SearchBudget::SearchBudget(long limit, const std::string& appId, std::filesystem::path ledger, ClockFunction clock)
    : m_limit(limit), m_key(os::Sha256Hex("kestrel item search:" + appId)), m_ledger(std::move(ledger)),
      m_clock(clock ? std::move(clock) : [] { return std::chrono::system_clock::now(); })
{
    load();
}

std::string SearchBudget::JapanDay(std::chrono::system_clock::time_point when)
{
    const auto day = std::chrono::floor<std::chrono::days>(when + JapanOffset);
    const std::chrono::year_month_day date{day};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::string SearchBudget::today() const
{
    return JapanDay(m_clock());
}

void SearchBudget::load()
{
    m_day = today();
    m_used = usedOn(readLedger(m_ledger), m_key, m_day);
}

void SearchBudget::save(nlohmann::json ledger) const
{
    if (m_ledger.empty())
        return;
    // Another run's ids stay as they are; an entry of an older day is only dropped when its id counts again.
    ledger[m_key] = {{"day", m_day}, {"requests", m_used}};
    const std::filesystem::path temporary = os::WithSuffix(m_ledger, ".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << ledger.dump(1) << '\n';
        if (!out)
            return; // the count of this run still holds; only later runs may not know it
    }
    if (os::Replace(temporary, m_ledger)) {
        std::error_code error;
        std::filesystem::remove(temporary, error);
    }
}

long SearchBudget::UsedToday() const
{
    return today() == m_day ? m_used : 0;
}

long SearchBudget::Left() const
{
    return std::max(0L, m_limit - UsedToday());
}

std::string SearchBudget::RenewsAt() const
{
    return JapanDay(m_clock() + std::chrono::hours(24)) + " 00:00 JST";
}

void SearchBudget::Spend()
{
    // Runs beside this one spend from the same budget: the ledger as they left it, read once.
    nlohmann::json ledger = readLedger(m_ledger);
    const std::string day = today();
    const long kept = usedOn(ledger, m_key, day);
    m_used = day == m_day ? std::max(m_used, kept) : kept;
    m_day = day;
    if (m_used >= m_limit) {
        ErrorData data;
        data.Limit = m_limit;
        data.RenewsAt = RenewsAt();
        throw Error(ErrorKind::SearchBudgetSpent, std::move(data));
    }
    ++m_used;
    ++m_spentByThisRun;
    save(std::move(ledger));
}

} // namespace kestrel
