#include "pages/ItemSearch.h"

#include "pages/EmbeddedJson.h"

#include <nlohmann/json.hpp>

namespace kestrel {
namespace {

long count(const nlohmann::json& answer, const char* key)
{
    const auto found = answer.find(key);
    if (found == answer.end())
        throw TError(TErrorKind::SearchAnswer, std::string("The item search answer lacks ") + key + ".");
    // The service has written its totals as numbers; text holding a number is taken too.
    if (found->is_number_integer() && found->get<long long>() >= 0)
        return static_cast<long>(found->get<long long>());
    if (found->is_string()) {
        const std::string text = found->get<std::string>();
        if (!text.empty() && text.size() < 12 && text.find_first_not_of("0123456789") == std::string::npos)
            return std::stol(text);
    }
    throw TError(TErrorKind::SearchAnswer, std::string("The item search answer's ") + key + " is not a count.");
}

std::string textAt(const nlohmann::json& hit, const char* key)
{
    const auto seller = hit.find("seller");
    if (seller == hit.end() || !seller->is_object())
        return {};
    const auto value = seller->find(key);
    return value != seller->end() && value->is_string() ? value->get<std::string>() : std::string();
}

} // namespace

TSearchPage ReadSearchPage(std::string_view body, long start)
{
    if (JsonNestedDeeperThan(body, MaxEmbeddedJsonDepth))
        throw TError(TErrorKind::SearchAnswer, "The item search answer is not JSON: nested too deeply.");
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (answer.is_discarded() || !answer.is_object())
        throw TError(TErrorKind::SearchAnswer, "The item search answer is not JSON.");
    const auto hits = answer.find("hits");
    if (hits == answer.end() || !hits->is_array())
        throw TError(TErrorKind::SearchAnswer, "The item search answer lacks hits.");
    TSearchPage page;
    page.Available = count(answer, "totalResultsAvailable");
    page.Returned = count(answer, "totalResultsReturned");
    page.First = count(answer, "firstResultsPosition");
    const long listed = static_cast<long>(hits->size());
    if (page.Returned != listed || listed > SearchPageSize ||
        (listed > 0 && (page.First != start || start - 1 + listed > page.Available)))
        throw TError(TErrorKind::SearchAnswer,
                     "The item search answer's totals contradict its hits (available " +
                         std::to_string(page.Available) + ", returned " + std::to_string(page.Returned) + ", first " +
                         std::to_string(page.First) + ", hits " + std::to_string(listed) + ").");
    for (const nlohmann::json& hit : *hits) {
        if (!hit.is_object())
            continue;
        page.SellerUrls.push_back(textAt(hit, "url"));
        page.SellerIds.push_back(textAt(hit, "sellerId"));
    }
    return page;
}

std::string MaskAppId(std::string_view url)
{
    std::string masked;
    masked.reserve(url.size());
    std::size_t at = 0;
    while (at < url.size()) {
        const std::size_t key = url.find("appid=", at);
        if (key == std::string_view::npos) {
            masked.append(url.substr(at));
            break;
        }
        const bool parameter = key > 0 && (url[key - 1] == '?' || url[key - 1] == '&');
        masked.append(url.substr(at, key + 6 - at));
        at = key + 6;
        if (!parameter)
            continue;
        masked += "***";
        const std::size_t end = url.find_first_of("&#", at);
        at = end == std::string_view::npos ? url.size() : end;
    }
    return masked;
}

} // namespace kestrel
