#include "app/cli/CliCommands.h"

#include "collect/CategoryPage.h"
#include "collect/Decode.h"
#include "collect/StorePage.h"
#include "store/FileIO.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace kestrel::cli {
namespace {

void printJson(const nlohmann::ordered_json& json)
{
    // The texts are valid UTF-8 already (decoding replaced anything else).
    std::cout << json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

// Reads FILE and hands its bytes to the reader; 1 with the message on stderr
// when the file cannot be read or the page cannot be decoded.
template <typename Read>
int readPageFile(const Arguments& args, Read read)
{
    if (args.size() != 1 || args[0].empty())
        return Usage();
    std::string bytes;
    try {
        bytes = ReadFileBytes(args[0]);
        read(bytes);
    } catch (const EFileError& e) {
        std::cerr << e.what() << '\n';
        return 1;
    } catch (const EConvertError& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int ParseStore(const Arguments& args)
{
    return readPageFile(args, [](std::string_view bytes) {
        TStorePage page;
        page.ParsePage(bytes);
        nlohmann::ordered_json json;
        // The sixteen fields the page gives; StoreUrl comes from the listing.
        for (const TStoreField& field : StoreFields)
            if (field.Member != &TStorePage::StoreUrl)
                json[field.Name] = page.*field.Member;
        printJson(json);
    });
}

int ParseListing(const Arguments& args)
{
    return readPageFile(args, [](std::string_view bytes) {
        TCategoryPage page;
        page.ParsePage(bytes);
        nlohmann::ordered_json json;
        json["StoreUrls"] = page.StoreUrls;
        json["NextPageUrl"] = page.NextPageUrl;
        json["SubCategoryUrls"] = page.SubCategoryUrls;
        json["CategoryNames"] = page.CategoryNames;
        printJson(json);
    });
}

} // namespace kestrel::cli
