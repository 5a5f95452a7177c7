/*
 * Reads the JSON body of an item search answer into a SearchPage as the parser streams it past,
 * without building a document tree. The handler keeps a stack with one role per open object or
 * array, plus the last key read, and these two decide whether a value becomes a total, goes to the
 * newest hit or is dropped. ReadSearchPage bounds the nesting, runs the parse, then checks syntax,
 * the presence of hits and the totals in that order, and moves the hits out last. The handler's
 * getters mean something only once the parse has ended.
 */
#include "pages/ItemSearch.h"

#include "pages/EmbeddedJson.h"
#include "text/SecretMask.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace kestrel {
namespace {

using json = nlohmann::json;

// A total as the answer wrote it: the service has written numbers; text holding
// a number is taken too.
struct HitTotal {
    // Tells a key that was seen from one that is missing; with Value empty, the key was there but
    // held no usable count. count() words its two errors from this.
    bool Present = false;
    std::optional<long> Value;
};

// Keeps what the walk reads of an answer and drops the rest as it streams by,
// so that a huge answer costs no more memory than a small one.
class SearchAnswerReader final : public json::json_sax_t {
public:
    bool null() override { return scalar(Scalar{}); }
    bool boolean(bool) override { return scalar(Scalar{}); }
    bool number_integer(number_integer_t value) override { return scalar(Scalar{Scalar::Integer, value}); }
    bool number_unsigned(number_unsigned_t value) override
    {
        // nlohmann reports non-negative integers here, so most counts and prices take this path.
        // One that does not fit a long becomes an empty Scalar, which total() and price() treat as
        // no number.
        const auto fits = value <= static_cast<number_unsigned_t>(std::numeric_limits<long>::max());
        return scalar(fits ? Scalar{Scalar::Integer, static_cast<long long>(value)} : Scalar{});
    }
    bool number_float(number_float_t value, const string_t&) override
    {
        // A price written 1980.0 is still a whole number of yen; a total is not a count.
        if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
            return scalar(Scalar{Scalar::Float, static_cast<long long>(value)});
        // 1980.5 and values from 1e15 up end here as no number. The bound is tested before the
        // cast, because casting a double out of range is undefined.
        return scalar(Scalar{});
    }
    bool string(string_t& value) override
    {
        Scalar s{Scalar::Textual, 0};
        s.Text = std::move(value);
        return scalar(std::move(s));
    }
    bool binary(binary_t&) override { return scalar(Scalar{}); }

    bool start_object(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override
    {
        m_key = std::move(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        m_malformed = true;
        // Returning false ends the parse at once, here and in open() and scalar(); the flag set
        // beforehand tells ReadSearchPage which of the reasons it was.
        return false;
    }

    bool RootIsObject() const { return m_rootIsObject; }
    bool Malformed() const { return m_malformed; }
    bool TooManyHits() const { return m_tooManyHits; }
    bool HitsFound() const { return m_hitsFound; }
    long HitsListed() const { return m_listed; }
    const HitTotal& Total(int which) const { return m_totals[which]; }
    std::vector<SearchHit>& Hits() { return m_hits; }

    static constexpr int Available = 0, Returned = 1, First = 2;

private:
    // What an open container is to the reader. Anything nested below Other is Other too, so a
    // "price" inside some unrelated object of a hit never overwrites the hit's price.
    enum class Role { Root, Hits, Hit, Seller, Other };
    struct Scalar {
        enum Type { None, Integer, Float, Textual } Kind = None;
        long long Number = 0;
        std::string Text{};
    };

    Role current() const { return m_roles.empty() ? Role::Other : m_roles.back(); }

    bool open(bool array)
    {
        // The role follows from the enclosing role and the key just read. For
        // {"hits":[{"seller":{"url":"x"}}]} the stack grows Root, Hits, Hit, Seller, and "x"
        // becomes the SellerUrl of the last hit.
        Role role = Role::Other;
        if (m_roles.empty()) {
            m_rootIsObject = !array;
            role = array ? Role::Other : Role::Root;
        } else if (current() == Role::Root && m_key == "hits") {
            m_hitsFound = array;
            role = array ? Role::Hits : Role::Other;
        } else if (current() == Role::Hits) {
            // Each element of the list counts, whatever its type, but only an object adds a
            // SearchHit: a null in the list raises m_listed and leaves m_hits as it was.
            ++m_listed;
            // More hits than a page holds contradicts any total: reading on would only cost memory.
            if (m_listed > SearchPageSize) {
                m_tooManyHits = true;
                return false;
            }
            if (!array) {
                role = Role::Hit;
                m_hits.emplace_back();
            }
        } else if (current() == Role::Hit && m_key == "seller" && !array) {
            role = Role::Seller;
        }
        // Pushed even for Other, since close() pops one role for each end event. The key is
        // cleared because it belonged to the container itself, not to what is inside it.
        m_roles.push_back(role);
        m_key.clear();
        return true;
    }

    bool close()
    {
        m_roles.pop_back();
        m_key.clear();
        return true;
    }

    bool scalar(Scalar value)
    {
        switch (current()) {
        case Role::Root:
            // A scalar such as "hits": null is no list, so the answer is later refused as lacking
            // hits.
            if (m_key == "hits")
                m_hitsFound = false;
            for (int which : {Available, Returned, First})
                if (m_key == TotalNames[which])
                    m_totals[which] = total(value);
            break;
        case Role::Hits:
            ++m_listed;
            if (m_listed > SearchPageSize) {
                m_tooManyHits = true;
                return false;
            }
            break;
        case Role::Hit:
            if (m_key == "code" && value.Kind == Scalar::Textual)
                m_hits.back().Code = std::move(value.Text);
            else if (m_key == "price")
                m_hits.back().Price = price(value);
            break;
        // m_hits.back() exists here: Seller is opened only below Hit, and open() appends the hit
        // when it pushes that role.
        case Role::Seller:
            if (value.Kind == Scalar::Textual && m_key == "url")
                m_hits.back().SellerUrl = std::move(value.Text);
            else if (value.Kind == Scalar::Textual && m_key == "sellerId")
                m_hits.back().SellerId = std::move(value.Text);
            break;
        case Role::Other:
            break;
        }
        return true;
    }

    static HitTotal total(const Scalar& value)
    {
        // Text counts only as 1 to 11 decimal digits: "250" gives 250, while "-1", "1e3" and ""
        // give a total that is present but has no value.
        HitTotal total{true, std::nullopt};
        if (value.Kind == Scalar::Integer && value.Number >= 0 && value.Number <= std::numeric_limits<long>::max())
            total.Value = static_cast<long>(value.Number);
        else if (value.Kind == Scalar::Textual && !value.Text.empty() && value.Text.size() < 12 &&
                 value.Text.find_first_not_of("0123456789") == std::string::npos)
            total.Value = std::stol(value.Text);
        return total;
    }

    static std::optional<long> price(const Scalar& value)
    {
        // Unlike a total, a price may come as a float but not as text: 1980.0 gives 1980, "1980"
        // gives none.
        if ((value.Kind == Scalar::Integer || value.Kind == Scalar::Float) && value.Number >= 0 &&
            value.Number <= std::numeric_limits<long>::max())
            return static_cast<long>(value.Number);
        return std::nullopt;
    }

    // Indexed by Available, Returned and First, so the order here must follow those constants.
    static constexpr const char* TotalNames[] = {"totalResultsAvailable", "totalResultsReturned",
                                                 "firstResultsPosition"};
    std::vector<Role> m_roles;
    std::string m_key;
    HitTotal m_totals[3];
    std::vector<SearchHit> m_hits;
    long m_listed = 0;
    bool m_rootIsObject = false;
    bool m_hitsFound = false;
    bool m_malformed = false;
    bool m_tooManyHits = false;
};

long count(const SearchAnswerReader& reader, int which, const char* key)
{
    const HitTotal& total = reader.Total(which);
    if (!total.Present)
        throw Error(ErrorKind::SearchAnswer, std::string("The item search answer lacks ") + key + ".");
    if (!total.Value)
        throw Error(ErrorKind::SearchAnswer, std::string("The item search answer's ") + key + " is not a count.");
    return *total.Value;
}

} // namespace

SearchPage ReadSearchPage(std::string_view body, long start)
{
    // The role stack grows by one entry per open container, so this bound also limits the reader's
    // own memory.
    if (JsonNestedDeeperThan(body, MaxEmbeddedJsonDepth))
        throw Error(ErrorKind::SearchAnswer, "The item search answer is not JSON: nested too deeply.");
    SearchAnswerReader reader;
    // The last two arguments refuse text after the JSON value and refuse comments. The result is
    // not used, because false can also mean too many hits; the reader's flags tell the cases
    // apart.
    json::sax_parse(body.begin(), body.end(), &reader, nlohmann::detail::input_format_t::json, true, false);
    if (reader.Malformed() || (!reader.TooManyHits() && !reader.RootIsObject()))
        throw Error(ErrorKind::SearchAnswer, "The item search answer is not JSON.");
    if (!reader.TooManyHits() && !reader.HitsFound())
        throw Error(ErrorKind::SearchAnswer, "The item search answer lacks hits.");
    SearchPage page;
    page.Available = count(reader, SearchAnswerReader::Available, "totalResultsAvailable");
    page.Returned = count(reader, SearchAnswerReader::Returned, "totalResultsReturned");
    page.First = count(reader, SearchAnswerReader::First, "firstResultsPosition");
    const long listed = reader.HitsListed();
    // With start 101 and 100 hits, 101 - 1 + 100 = 200 must not pass the available total: 250 is
    // accepted, 180 is refused. An empty page is held only to Returned being 0, since it has no
    // first hit to compare.
    if (reader.TooManyHits() || page.Returned != listed ||
        (listed > 0 && (page.First != start || start - 1 + listed > page.Available)))
        throw Error(
            ErrorKind::SearchAnswer,
            "The item search answer's totals contradict its hits (available " + std::to_string(page.Available) +
                ", returned " + std::to_string(page.Returned) + ", first " + std::to_string(page.First) + ", hits " +
                (reader.TooManyHits() ? "over " + std::to_string(SearchPageSize) : std::to_string(listed)) + ").");
    page.Hits = std::move(reader.Hits());
    return page;
}

std::string MaskAppId(std::string_view url)
{
    return MaskAppIdParameters(url);
}

} // namespace kestrel
