#include "app/cli/CliCommands.h"

#include "app/cli/ExplainOutput.h"
#include "os/Paths.h"
#include "pages/CategoryPage.h"
#include "pages/CompiledRules.h"
#include "pages/Explain.h"
#include "pages/ReadingRules.h"
#include "pages/StorePage.h"
#include "run/RunEvents.h"
#include "text/Decode.h"
#include "text/FileIO.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>
#include <optional>
#include <utility>

namespace kestrel::cli {
namespace {

constexpr int ExitNothingMatched = 3;

void printJson(const nlohmann::ordered_json& json)
{
    // The texts are valid UTF-8 already (decoding replaced anything else).
    std::cout << json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

struct PageOptions {
    std::string file;
    std::optional<std::string> rulesFile;
    bool explain = false;
    bool json = false;
};

// [--rules FILE] [--explain [--json]] FILE, in any order.
std::optional<PageOptions> parsePageArguments(const Arguments& args)
{
    PageOptions options;
    bool haveFile = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--rules" && i + 1 < args.size() && !options.rulesFile)
            options.rulesFile = args[++i];
        else if (arg == "--explain" && !options.explain)
            options.explain = true;
        else if (arg == "--json" && !options.json)
            options.json = true;
        else if (!haveFile && !arg.empty() && arg != "--rules")
            options.file = arg, haveFile = true;
        else
            return std::nullopt;
    }
    if (!haveFile || (options.json && !options.explain))
        return std::nullopt;
    return options;
}

// Reads FILE and hands its bytes and the rules to the reader. A rules file that
// cannot be used, a file that cannot be read and a page that cannot be decoded
// end the command with their message and exit status.
template <typename Read> int readPageFile(const Arguments& args, Read read)
{
    const auto options = parsePageArguments(args);
    if (!options)
        return Usage();
    std::shared_ptr<const CompiledRules> loaded;
    if (options->rulesFile)
        loaded = LoadCompiledRules(*options->rulesFile);
    loaded = RulesOrBuiltIn(std::move(loaded));
    const CompiledRules& rules = *loaded;
    const std::string bytes = ReadFileBytes(os::PathFromUtf8(options->file));
    return read(bytes, rules, *options);
}

int explained(const Explanation& explanation, const PageOptions& options, const char* kind)
{
    if (options.json)
        PrintExplanationJson(std::cout, explanation, kind);
    else
        PrintExplanation(std::cout, explanation, kind);
    return explanation.AnythingMatched() ? 0 : ExitNothingMatched;
}

} // namespace

int ParseStore(const Arguments& args)
{
    return readPageFile(args, [](std::string_view bytes, const CompiledRules& rules, const PageOptions& options) {
        if (options.explain)
            return explained(ExplainStorePage(bytes, rules), options, "store profile");
        StoreRecord page;
        for (const std::string& field : page.ReadPage(bytes, rules))
            std::cerr << WarningLogLine({BoundedPatternWarning(field), options.file}) << '\n';
        nlohmann::ordered_json json;
        // The sixteen fields the page gives; StoreUrl comes from the listing.
        for (const StoreField& field : StoreFields)
            if (field.Member != &StoreRecord::StoreUrl)
                json[field.Name] = page.*field.Member;
        printJson(json);
        return 0;
    });
}

int ParseListing(const Arguments& args)
{
    return readPageFile(args, [](std::string_view bytes, const CompiledRules& rules, const PageOptions& options) {
        if (options.explain)
            return explained(ExplainListingPage(bytes, rules), options, "listing");
        CategoryPage page;
        page.ReadPage(bytes, rules);
        nlohmann::ordered_json json;
        json["StoreUrls"] = page.StoreUrls;
        json["NextPageUrl"] = page.NextPageUrl;
        json["SubCategoryUrls"] = page.SubCategoryUrls;
        json["CategoryNames"] = page.CategoryNames;
        printJson(json);
        return 0;
    });
}

int Rules(const Arguments& args)
{
    // "rules" prints the built-in rules; "rules --rules FILE" checks a file and prints what it
    // holds.
    if (args.empty()) {
        std::cout << WriteRulesJson(BuiltInReadingRules());
        return 0;
    }
    if (args.size() != 2 || args[0] != "--rules")
        return Usage();
    // A file that cannot be used ends the command with its message (exit 2).
    std::cout << WriteRulesJson(LoadRulesFile(args[1]));
    return 0;
}

} // namespace kestrel::cli
