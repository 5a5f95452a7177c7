#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// Store ids in one buffer: a list of millions costs its bytes and four more an
// id, not a string object each.
class StoreIdList {
public:
    StoreIdList() = default;
    StoreIdList(const std::vector<std::string>& ids);
    StoreIdList(std::initializer_list<std::string_view> ids);

    // Room for this many bytes of ids, so that a list read from a file of that size
    // grows without a copy.
    void Reserve(std::size_t bytes) { m_bytes.reserve(bytes); }
    // Throws Error (StoreList) when the list would pass 4 GiB.
    void Add(std::string_view id);
    // Repeats go, the first of each staying where it was.
    void RemoveRepeats();

    std::size_t size() const { return m_ends.size(); }
    bool empty() const { return m_ends.empty(); }
    std::string_view operator[](std::size_t i) const
    {
        const std::uint32_t start = i == 0 ? 0 : m_ends[i - 1];
        return std::string_view(m_bytes).substr(start, m_ends[i] - start);
    }

    // Each id as a string of its own, for loops that take one.
    class const_iterator {
    public:
        const_iterator(const StoreIdList* list, std::size_t at) : m_list(list), m_at(at) {}
        std::string operator*() const { return std::string((*m_list)[m_at]); }
        const_iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_at == other.m_at; }
        bool operator!=(const const_iterator& other) const { return m_at != other.m_at; }

    private:
        const StoreIdList* m_list;
        std::size_t m_at;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    operator std::vector<std::string>() const;
    bool operator==(const StoreIdList& other) const = default;

private:
    std::string m_bytes;
    std::vector<std::uint32_t> m_ends; // where each id ends in m_bytes
};

} // namespace kestrel
