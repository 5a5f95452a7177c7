#pragma once
#include "pages/Category.h"
#include "store/Sqlite.h"
#include "store/StatementCache.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrel {

// The catalogue (CATEGORIES) of a database, on the connection it is given,
// which must outlive it.
class CategoryTable {
public:
    explicit CategoryTable(const sqlite::Connection& db) : m_statements(db) {}

    // Every catalogue row, in the order the engine returns them.
    void Load(std::vector<Category>& categories);
    // Fills the record from the row of that sub-category; leaves it untouched when there is none.
    void Find(std::int32_t subCategoryId, Category& category);
    // The row of that sub-category, when there is one.
    std::optional<Category> Of(std::int32_t subCategoryId);
    // The pseudo sub-category of a store list file: a catalogue row named after the
    // file (category and sub-category), under an id below zero that the name
    // gives, the same in every run, so a kept database resumes it. Returns the id.
    std::int32_t AddStoreList(const std::string& fileName);

private:
    StatementCache m_statements;
};

} // namespace kestrel
