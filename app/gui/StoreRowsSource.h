#pragma once
#include "store/StoreTable.h"

#include <cstdint>
#include <optional>

namespace kestrel {

struct WindowSession;

// Where the grid reads a sub-category's stores.
class IStoreRowsSource {
public:
    virtual ~IStoreRowsSource() = default;
    // None when there is nothing to read them from yet.
    virtual std::optional<StoreGridRows> RowsOf(std::int32_t subCategoryId) = 0;
};

// The stores of the window's session; a list's with their states.
class SessionStoreRows : public IStoreRowsSource {
public:
    explicit SessionStoreRows(const WindowSession &session) : m_session(session) {}
    std::optional<StoreGridRows> RowsOf(std::int32_t subCategoryId) override;

private:
    const WindowSession &m_session;
};

} // namespace kestrel
