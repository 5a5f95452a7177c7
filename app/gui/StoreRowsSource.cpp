#include "app/gui/StoreRowsSource.h"

#include "app/gui/WindowSession.h"
#include "store/Database.h"

namespace kestrel {

std::optional<StoreGridRows> SessionStoreRows::RowsOf(std::int32_t subCategoryId) {
    if (!m_session.Db)
        return std::nullopt;
    // The editor's refresh may come while a run is going: the window reads on
    // its own connection what the run has committed.
    return StoreTable(m_session.Db->Connection()).GridRows(subCategoryId, m_session.ListOpen());
}

} // namespace kestrel
