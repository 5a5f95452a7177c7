/*
 * Checks how the options of a run and its reading rules are merged into the RunSettings that a run
 * works from. Rules come from the caller or fall back to the one shared built-in object, and the
 * scheme, redirects and pace in them flow into the HTTP settings, where a delay given as an option
 * wins. The last test covers LoadCollectSettings, which must refuse an unusable CA file with an
 * error that carries the case and the path.
 */
#include "collect/CollectSettings.h"
#include "pages/CompiledRules.h"
#include "pages/ReadingRules.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

using namespace kestrel;

namespace {

// Starts from the built-in rules and changes just the three values that reach the HTTP settings,
// so the rest stays valid for compiling.
std::shared_ptr<const CompiledRules> rulesWith(std::optional<double> delay, const std::string &scheme,
                                               bool followRedirects)
{
    ReadingRules rules = BuiltInReadingRules();
    rules.Delay = delay;
    rules.Scheme = scheme;
    rules.FollowRedirects = followRedirects;
    return std::make_shared<const CompiledRules>(rules);
}

} // namespace

TEST(RunSettings, NoRulesFileMeansTheBuiltInRules)
{
    // Addresses are compared, not contents: without a rules file the shared DefaultRules object
    // itself is handed out, not an equal copy.
    EXPECT_EQ(RulesOrBuiltIn(nullptr).get(), &DefaultRules());
    const auto own = rulesWith(std::nullopt, "http", false);
    EXPECT_EQ(RulesOrBuiltIn(own), own);

    const RunSettings settings = RunSettingsFrom(CollectSettings{});
    ASSERT_TRUE(settings.Rules);
    EXPECT_EQ(settings.Rules.get(), &DefaultRules());
    EXPECT_EQ(&CollectSettings{}.ReadingRules(), &DefaultRules());
    // The client's settings are today's defaults, but for what the built-in rules say.
    const ReadingRules &builtIn = DefaultRules().Rules();
    // A default-constructed HttpSettings supplies the expected limits, so changing those defaults
    // needs no edit here. The values written as numbers below are fixed on purpose and do.
    HttpSettings expected;
    expected.Scheme = builtIn.Scheme;
    expected.FollowRedirects = builtIn.FollowRedirects;
    expected.DelaySeconds = builtIn.Delay.value_or(0);
    EXPECT_EQ(settings.Http.ConnectTimeoutMs, 10000);
    EXPECT_EQ(settings.Http.ReadTimeoutMs, 10000);
    EXPECT_EQ(settings.Http.TotalTimeoutMs, expected.TotalTimeoutMs);
    EXPECT_EQ(settings.Http.MaxBodyBytes, expected.MaxBodyBytes);
    EXPECT_EQ(settings.Http.DelaySeconds, expected.DelaySeconds);
    EXPECT_EQ(settings.Http.Retries, 0);
    EXPECT_EQ(settings.Http.RetryWaitSeconds, 2.0);
    EXPECT_EQ(settings.Http.Scheme, expected.Scheme);
    EXPECT_EQ(settings.Http.FollowRedirects, expected.FollowRedirects);
    EXPECT_EQ(settings.Http.CaFile, "");
    EXPECT_EQ(settings.Mode, RunMode::Collect);
    EXPECT_FALSE(settings.StoreIds);
    EXPECT_EQ(settings.AppId, "");
}

TEST(RunSettings, TheOptionsAndTheRulesMeetInTheClientsSettings)
{
    // rulesDelay and optionDelay are the two inputs, delay the result. An option that is present
    // wins even when it is 0: rules of 1.5 with an option of 0 give 0, so a test for a non-zero
    // option would be wrong.
    const struct {
        const char *name;
        std::optional<double> rulesDelay;
        std::optional<double> optionDelay;
        double delay;
    } cases[] = {
        {"neither", std::nullopt, std::nullopt, 0},      {"the rules' pace", 1.5, std::nullopt, 1.5},
        {"the option's pace", std::nullopt, 0.25, 0.25}, {"the option over the rules", 1.5, 0.25, 0.25},
        {"an option of 0 over the rules", 1.5, 0, 0},
    };
    for (const auto &c : cases) {
        CollectSettings options;
        options.Rules = rulesWith(c.rulesDelay, "https", true);
        options.CaFile = "/etc/extra-ca.pem";
        options.Delay = c.optionDelay;
        options.Retries = 3;
        options.RetryWait = 0.5;
        options.ReadTimeoutMs = 1500;
        const RunSettings settings = RunSettingsFrom(options);
        EXPECT_EQ(settings.Rules, options.Rules) << c.name;
        EXPECT_EQ(settings.Http.DelaySeconds, c.delay) << c.name;
        EXPECT_EQ(settings.Http.Scheme, "https") << c.name;
        EXPECT_TRUE(settings.Http.FollowRedirects) << c.name;
        EXPECT_EQ(settings.Http.CaFile, "/etc/extra-ca.pem") << c.name;
        EXPECT_EQ(settings.Http.Retries, 3) << c.name;
        EXPECT_EQ(settings.Http.RetryWaitSeconds, 0.5) << c.name;
        EXPECT_EQ(settings.Http.ReadTimeoutMs, 1500) << c.name;
        // Setting the read timeout to 1500 leaves the connect timeout at its default.
        EXPECT_EQ(settings.Http.ConnectTimeoutMs, 10000) << c.name;
    }
}

// A CA file that cannot be used is refused before anything runs; the front ends
// word each case from its detail and the file's path.
TEST(RunSettings, ACaFileThatCannotBeUsedIsRefusedByItsCase)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kestrel-ca-file-test";
    // The folder has a fixed name, so remains of a run that was cut short are cleared first.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto write = [&folder](const char *name, const char *bytes) {
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before its path is returned.
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return (folder / name).string();
    };
    // The folder itself is expected as CaFileEmpty, not CaFileUnreadable; only the missing file
    // counts as unreadable.
    const struct {
        std::string file;
        ErrorDetail detail;
    } cases[] = {
        {(folder / "missing.pem").string(), ErrorDetail::CaFileUnreadable},
        {write("empty.pem", ""), ErrorDetail::CaFileEmpty},
        {folder.string(), ErrorDetail::CaFileEmpty},
        {write("garbage.pem", "not a certificate\n"), ErrorDetail::CaFileNoCertificate},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        try {
            LoadCollectSettings(std::nullopt, c.file);
            // Reached only when no error was thrown; without it a wrongly accepted file would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const Error &e) {
            EXPECT_EQ(e.Kind(), ErrorKind::Option);
            EXPECT_EQ(e.Data().Detail, c.detail);
            EXPECT_EQ(e.Data().Path, c.file);
            // Only this case comes from a failed system call, so only here are the error number
            // and its text checked.
            if (c.detail == ErrorDetail::CaFileUnreadable) {
                EXPECT_EQ(e.Data().Errno, ENOENT);
                EXPECT_EQ(e.Data().SystemMessage, std::strerror(ENOENT));
            }
        }
    }
    std::filesystem::remove_all(folder);
}
