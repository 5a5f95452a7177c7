#include "pages/Pattern.h"
#include "pages/CompiledRules.h"
#include "pages/MatchBudget.h"
#include "pages/ReadingRules.h"
#include "pages/StorePage.h"
#include "support/EucJpBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace kestrel;

namespace {

// Lines on which the nested quantifier backtracks without end at every start
// position; about 500 KB, where each position stays within the match limit.
std::string pathologicalPage(int lines = 16000)
{
    std::string page;
    for (int i = 0; i < lines; ++i)
        page += "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!\n";
    return page;
}

} // namespace

TEST(Pattern, ANestedQuantifierOverAWholePageGivesUpAtTheBudgetOrAStop)
{
    const Pattern pattern("((a|aa)+)c");
    const std::string page = pathologicalPage();
    std::string group = "left over";
    {
        MatchBudget budget(nullptr, std::chrono::milliseconds(50));
        EXPECT_EQ(pattern.NthMatch(page, 1, group, &budget), MatchResult::LimitExceeded);
        EXPECT_EQ(group, "");
        EXPECT_TRUE(budget.Spent());
        // Spent for the rest of the page: the next pattern does not start.
        EXPECT_EQ(Pattern("(a)").NthMatch(page, 1, group, &budget), MatchResult::LimitExceeded);
    }
    {
        std::atomic_bool stop{false};
        MatchBudget budget(&stop, std::chrono::hours(1));
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            stop = true;
        });
        EXPECT_EQ(pattern.NthMatch(page, 1, group, &budget), MatchResult::LimitExceeded);
        stopper.join();
    }
    // Without a budget of the caller's, the call's own ends it just the same.
    EXPECT_EQ(pattern.FirstGroup(page), "");
    Match match;
    EXPECT_EQ(pattern.Find(page, 0, match), MatchResult::LimitExceeded);
}

TEST(Pattern, TheBoundLeavesWhatPatternsMatchAsItWas)
{
    struct Case {
        const char* pattern;
        const char* subject;
        int n;
        const char* group; // nullptr: no match
    };
    const Case cases[] = {
        {"x(b)|y(d)", "yd xb", 1, ""}, // the second alternative first: its group 1 is unset
        {"x(b)|y(d)", "yd xb", 2, "b"},
        {"(*UTF)(*LIMIT_MATCH=100000)<td>([^<]*)</td>", "<td>会社</td>", 1, "会社"},
        {"(?x) <td> ([^<]*) </td>  # a comment to the end", "<td>v</td>", 1, "v"},
        {"(?i)<TD>(.+?)</td>", "<td>a</td><td>b</td>", 2, "b"},
        {"(a)\\1", "aa", 1, "a"},
        {"^(x)", "yx", 1, nullptr},
        {"(c)$", "abc", 1, "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        MatchBudget budget;
        std::string group;
        const MatchResult result = Pattern(c.pattern).NthMatch(c.subject, c.n, group, &budget);
        EXPECT_EQ(result, c.group ? MatchResult::Matched : MatchResult::NoMatch);
        EXPECT_EQ(group, c.group ? c.group : "");
    }
    // Offsets of invalid patterns are those of the pattern as written.
    try {
        Pattern("(*UTF)<a href=\"(abc");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("invalid pattern at 19:"), std::string::npos) << e.what();
    }
}

TEST(StorePage, AFieldWhosePatternHitsTheBoundIsEmptyAndNamed)
{
    ReadingRules rules = BuiltInReadingRules();
    rules.Store.Fields[0].Pattern = "((a|aa)+)c"; // CompanyName
    const CompiledRules compiled(rules);
    const std::string page =
        "<table><tr><th>x</th><td>y</td></tr><tr><th>ストア名</th><td>名前</td></tr></table>\n" + pathologicalPage();
    StoreRecord store;
    MatchBudget budget(nullptr, std::chrono::milliseconds(200));
    const auto bounded = store.ReadPage(kestrel::test::toEucJp(page), compiled, {}, &budget);
    EXPECT_EQ(bounded, (std::vector<std::string>{"CompanyName"}));
    EXPECT_EQ(store.CompanyName, "");
    EXPECT_EQ(store.StoreName, "名前"); // the other fields have their own allowance
}

TEST(StorePage, APageSharesOneBudgetAcrossItsFields)
{
    // Every field's pattern gives up at every start position. Counted on a clock
    // that moves a step at each look, not on the wall: the first two fields take
    // the page's two allowances, the others give up at their first look.
    ReadingRules rules = BuiltInReadingRules();
    for (FieldRule& field : rules.Store.Fields)
        field.Pattern = "((a|aa)+)c";
    const CompiledRules compiled(rules);
    constexpr std::chrono::milliseconds step{50};
    std::chrono::milliseconds now{0};
    const MatchBudget budget(nullptr, MatchBudget::DefaultAllowance, [&] { return now += step; });
    StoreRecord store;
    const std::vector<std::string> bounded =
        store.ReadPage(kestrel::test::toEucJp(pathologicalPage()), compiled, {}, &budget);
    std::vector<std::string> all;
    for (const StoreField& field : StorePageFields)
        all.emplace_back(field.Name);
    EXPECT_EQ(bounded, all); // the same warning names each field that gave up
    // Sixteen fields of one allowance each would reach 16 s; the page ends at two,
    // plus a look or two per field after it.
    EXPECT_LE(now, MatchBudget::PageAllowances * MatchBudget::DefaultAllowance + 16 * 3 * step);
}
