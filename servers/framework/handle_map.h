// A map of objects by a numeric handle kept as sorted arrays: the servers keep one entry per
// item by the thousand, where a tree or a hash table costs a node each.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace hv {

// Objects by handle, in handle order: two sorted arrays side by side, the handles and their
// pointers (no padding between a 32-bit handle and a pointer, as a pair has), instead of a
// node an object, which handles given out in rising order fill at their end. A removal
// leaves a hole (a null pointer), which lookups and walks pass over, until Compact or until
// the holes outnumber the entries. Its owner guards it.
template <class Handle, class Ptr>
class HandleMap {
public:
    // What an iterator shows: the handle and the pointer in their arrays.
    struct Entry {
        const Handle& first;
        Ptr& second;
    };

    class iterator {
    public:
        iterator(HandleMap* map, size_t at) : m_map(map), m_at(at) { Skip(); }
        iterator(const iterator& other) : m_map(other.m_map), m_at(other.m_at) {}
        iterator& operator=(const iterator& other) {
            m_map = other.m_map;
            m_at = other.m_at;
            return *this;
        }
        // Valid until the iterator moves on.
        Entry& operator*() const {
            m_entry.emplace(Entry{m_map->m_handles[m_at], m_map->m_ptrs[m_at]});
            return *m_entry;
        }
        Entry* operator->() const { return &**this; }
        iterator& operator++() {
            ++m_at;
            Skip();
            return *this;
        }
        bool operator==(const iterator& other) const { return m_at == other.m_at; }

    private:
        friend class HandleMap;
        void Skip() {
            while (m_at != m_map->m_ptrs.size() && !m_map->m_ptrs[m_at]) ++m_at;
        }
        HandleMap* m_map;
        size_t m_at;
        mutable std::optional<Entry> m_entry;
    };

    iterator begin() { return {this, 0}; }
    iterator end() { return {this, m_ptrs.size()}; }
    size_t size() const { return m_live; }
    bool empty() const { return m_live == 0; }
    // The first item of a handle above h.
    iterator upper_bound(Handle h) {
        return {this, size_t(std::upper_bound(m_handles.begin(), m_handles.end(), h) -
                             m_handles.begin())};
    }
    iterator find(Handle h) {
        const size_t at = Lookup(h);
        return at != kNone ? iterator(this, at) : end();
    }
    size_t count(Handle h) const { return Lookup(h) != kNone ? 1 : 0; }
    // The pointer of handle h, null when there is none.
    Ptr Get(Handle h) const {
        const size_t at = Lookup(h);
        return at != kNone ? m_ptrs[at] : nullptr;
    }
    // Room for extra more items: a batch of additions moves the entries once.
    void Reserve(size_t extra) {
        const size_t need = m_handles.size() + extra;
        if (need > m_handles.capacity()) {
            const size_t room = std::max(need, m_handles.capacity() + m_handles.capacity() / 2);
            m_handles.reserve(room);
            m_ptrs.reserve(room);
        }
    }
    // Puts item (not null) under h, over what h held.
    void emplace(Handle h, Ptr item) {
        if (m_handles.empty() || m_handles.back() < h) {
            m_handles.push_back(h);
            m_ptrs.push_back(std::move(item));
            ++m_live;
            return;
        }
        // Out of the rising order (handles that wrapped): in its place, over the entry or the
        // hole of its handle if there is one.
        const size_t at =
            std::lower_bound(m_handles.begin(), m_handles.end(), h) - m_handles.begin();
        if (at != m_handles.size() && m_handles[at] == h) {
            const bool hole = !m_ptrs[at];
            m_ptrs[at] = std::move(item);
            if (!hole) return;
            --m_holes;
        } else {
            m_handles.insert(m_handles.begin() + at, h);
            m_ptrs.insert(m_ptrs.begin() + at, std::move(item));
        }
        ++m_live;
    }
    // Iterators other than it stay valid (it a hole) unless the holes come to outnumber the
    // entries, which compacts the arrays.
    void erase(iterator it) {
        m_ptrs[it.m_at] = nullptr;
        --m_live;
        ++m_holes;
        if (m_holes > 16 && m_holes > m_live) Compact();
    }
    void Compact() {
        if (m_holes == 0) return;
        size_t kept = 0;
        for (size_t i = 0; i < m_ptrs.size(); ++i) {
            if (!m_ptrs[i]) continue;
            m_handles[kept] = m_handles[i];
            if (kept != i) m_ptrs[kept] = std::move(m_ptrs[i]);
            ++kept;
        }
        m_handles.resize(kept);
        m_ptrs.resize(kept);
        m_holes = 0;
        if (m_handles.capacity() > 2 * kept + 16) {
            m_handles.shrink_to_fit();
            m_ptrs.shrink_to_fit();
        }
    }
    void swap(HandleMap& other) {
        m_handles.swap(other.m_handles);
        m_ptrs.swap(other.m_ptrs);
        std::swap(m_live, other.m_live);
        std::swap(m_holes, other.m_holes);
    }
    void clear() {
        m_handles.clear();
        m_ptrs.clear();
        m_live = m_holes = 0;
    }

private:
    static constexpr size_t kNone = ~size_t(0);
    size_t Lookup(Handle h) const {
        const size_t at =
            std::lower_bound(m_handles.begin(), m_handles.end(), h) - m_handles.begin();
        return at != m_handles.size() && m_handles[at] == h && m_ptrs[at] ? at : kNone;
    }

    // As long as each other, entry i in both.
    std::vector<Handle> m_handles;
    std::vector<Ptr> m_ptrs;
    size_t m_live = 0;
    size_t m_holes = 0;
};

}  // namespace hv
