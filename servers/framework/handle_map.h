// A map of objects by a numeric handle kept as one sorted array: the servers keep one entry
// per item by the thousand, where a tree or a hash table costs a node each.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace hv {

// Objects by handle, in handle order: one sorted array (a pair of handle and pointer an entry)
// instead of a node an object, which handles given out in rising order fill at its end. A
// removal leaves a hole (a null pointer), which lookups and walks pass over, until Compact or
// until the holes outnumber the entries. Its owner guards it.
template <class Handle, class Ptr>
class HandleMap {
public:
    using Entry = std::pair<Handle, Ptr>;

    class iterator {
    public:
        iterator(Entry* at, Entry* end) : m_at(at), m_end(end) { Skip(); }
        Entry& operator*() const { return *m_at; }
        Entry* operator->() const { return m_at; }
        iterator& operator++() {
            ++m_at;
            Skip();
            return *this;
        }
        bool operator==(const iterator& other) const { return m_at == other.m_at; }

    private:
        void Skip() {
            while (m_at != m_end && !m_at->second) ++m_at;
        }
        Entry* m_at;
        Entry* m_end;
    };

    iterator begin() { return {m_entries.data(), EndPtr()}; }
    iterator end() { return {EndPtr(), EndPtr()}; }
    size_t size() const { return m_live; }
    bool empty() const { return m_live == 0; }
    // The first item of a handle above h.
    iterator upper_bound(Handle h) {
        auto it = std::upper_bound(m_entries.begin(), m_entries.end(), h,
                                   [](Handle v, const Entry& e) { return v < e.first; });
        return {m_entries.data() + (it - m_entries.begin()), EndPtr()};
    }
    iterator find(Handle h) {
        Entry* e = const_cast<Entry*>(Lookup(h));
        return e ? iterator(e, EndPtr()) : end();
    }
    size_t count(Handle h) const { return Lookup(h) ? 1 : 0; }
    // The pointer of handle h, null when there is none.
    Ptr Get(Handle h) const {
        const Entry* e = Lookup(h);
        return e ? e->second : nullptr;
    }
    // Room for extra more items: a batch of additions moves the entries once.
    void Reserve(size_t extra) {
        const size_t need = m_entries.size() + extra;
        if (need > m_entries.capacity())
            m_entries.reserve(std::max(need, m_entries.capacity() + m_entries.capacity() / 2));
    }
    // Puts item (not null) under h, over what h held.
    void emplace(Handle h, Ptr item) {
        if (m_entries.empty() || m_entries.back().first < h) {
            m_entries.emplace_back(h, std::move(item));
            ++m_live;
            return;
        }
        // Out of the rising order (handles that wrapped): in its place, over the entry or the
        // hole of its handle if there is one.
        auto it = std::lower_bound(m_entries.begin(), m_entries.end(), h,
                                   [](const Entry& e, Handle v) { return e.first < v; });
        if (it != m_entries.end() && it->first == h) {
            if (it->second) {
                it->second = std::move(item);
                return;
            }
            it->second = std::move(item);
            --m_holes;
        } else {
            m_entries.emplace(it, h, std::move(item));
        }
        ++m_live;
    }
    // Iterators other than it stay valid (it a hole) unless the holes come to outnumber the
    // entries, which compacts the array.
    void erase(iterator it) {
        it->second = nullptr;
        --m_live;
        ++m_holes;
        if (m_holes > 16 && m_holes > m_live) Compact();
    }
    void Compact() {
        if (m_holes == 0) return;
        std::erase_if(m_entries, [](const Entry& e) { return !e.second; });
        m_holes = 0;
        if (m_entries.capacity() > 2 * m_entries.size() + 16) m_entries.shrink_to_fit();
    }
    void swap(HandleMap& other) {
        m_entries.swap(other.m_entries);
        std::swap(m_live, other.m_live);
        std::swap(m_holes, other.m_holes);
    }
    void clear() {
        m_entries.clear();
        m_live = m_holes = 0;
    }

private:
    Entry* EndPtr() { return m_entries.data() + m_entries.size(); }
    const Entry* Lookup(Handle h) const {
        auto it = std::lower_bound(m_entries.begin(), m_entries.end(), h,
                                   [](const Entry& e, Handle v) { return e.first < v; });
        return it != m_entries.end() && it->first == h && it->second ? &*it : nullptr;
    }

    std::vector<Entry> m_entries;
    size_t m_live = 0;
    size_t m_holes = 0;
};

}  // namespace hv
