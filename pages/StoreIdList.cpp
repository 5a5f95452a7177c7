/*
 * Packs ids end to end in one buffer beside a list of their end offsets. Both constructors fill it
 * through Add, so its size limit holds for them too. RemoveRepeats compacts both arrays in place.
 */
#include "pages/StoreIdList.h"

#include "text/Error.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

namespace kestrel {

StoreIdList::StoreIdList(const std::vector<std::string>& ids)
{
    for (const std::string& id : ids)
        Add(id);
}

StoreIdList::StoreIdList(std::initializer_list<std::string_view> ids)
{
    for (const std::string_view id : ids)
        Add(id);
}

void StoreIdList::Add(std::string_view id)
{
    // Subtracting keeps the test from overflowing, and every end offset fits in 32 bits.
    if (id.size() > std::numeric_limits<std::uint32_t>::max() - m_bytes.size())
        throw Error(ErrorKind::StoreList, DetailData(ErrorDetail::TooManyStoreIds));
    m_bytes.append(id);
    m_ends.push_back(static_cast<std::uint32_t>(m_bytes.size()));
}

void StoreIdList::RemoveRepeats()
{
    std::vector<bool> repeat(size(), false);
    {
        std::vector<std::uint32_t> order(size());
        std::iota(order.begin(), order.end(), 0u);
        // Stability keeps equal ids in list order, so the earliest leads its run and stays
        // unmarked.
        std::stable_sort(order.begin(), order.end(),
                         [this](std::uint32_t a, std::uint32_t b) { return (*this)[a] < (*this)[b]; });
        for (std::size_t i = 1; i < order.size(); ++i)
            if ((*this)[order[i]] == (*this)[order[i - 1]])
                repeat[order[i]] = true;
    }
    // Kept ids move towards the front, each after the one kept before it.
    std::size_t kept = 0;
    std::uint32_t written = 0;
    for (std::size_t i = 0; i < size(); ++i) {
        if (repeat[i])
            continue;
        // The end before i is still the old one, or was rewritten unchanged if nothing has been
        // dropped yet. For ab, c, ab, d the last id moves from byte 5 to 3, leaving ends 2, 3, 4.
        const std::uint32_t start = i == 0 ? 0 : m_ends[i - 1];
        const std::uint32_t length = m_ends[i] - start;
        if (written != start)
            std::memmove(m_bytes.data() + written, m_bytes.data() + start, length);
        written += length;
        m_ends[kept++] = written;
    }
    m_ends.resize(kept);
    m_bytes.resize(written);
}

StoreIdList::operator std::vector<std::string>() const
{
    std::vector<std::string> ids;
    ids.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        ids.emplace_back((*this)[i]);
    return ids;
}

} // namespace kestrel
