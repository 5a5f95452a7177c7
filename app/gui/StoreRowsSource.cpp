#include "app/gui/StoreRowsSource.h"

#include "app/gui/WindowSession.h"

namespace kestrel {

std::optional<StoreGridRows> SessionStoreRows::RowsOf(std::int32_t subCategoryId) {
    if (!m_session.Db)
        return std::nullopt;
    // The editor's refresh may come while a run is going: the session takes
    // its lock for the statement.
    m_session.Db->SetSelectedCategory(subCategoryId, m_session.ListOpen());
    return m_session.Db->TakeStoreRows();
}

} // namespace kestrel
