#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrel {

class CompiledRules;

// One catalogue row: the mall's two ids and their display names.
struct Category {
    std::int32_t CategoryId = 0;
    std::string CategoryName;
    std::int32_t SubCategoryId = 0;
    std::string SubCategoryName;

    static Category Create(std::int32_t ACategoryId, std::string ACategoryName, std::int32_t ASubCategoryId,
                           std::string ASubCategoryName)
    {
        return Category{ACategoryId, std::move(ACategoryName), ASubCategoryId, std::move(ASubCategoryName)};
    }

    // "http://<mall host>/category/<CategoryId>/<SubCategoryId>/stores/"
    std::string Url() const;
    // The listing URL form, scheme and mall host of the rules.
    std::string Url(const CompiledRules& rules) const;
};

} // namespace kestrel
