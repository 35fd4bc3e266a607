// The channel items of a channel by their ids as far as the first blank, which a client's
// item ids name them by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class CDevDef;

// An open-addressed table of the items themselves, at most three quarters full (it is searched
// when items are added, not by the update pass): an item's own id is its key, so that the
// table keeps a pointer an item instead of a node with a copy of the id. An id is compared as
// its 8-bit form (the form the channel is asked by) without making that form. Its owner
// guards it and keeps every item in it alive.
class CItemIdIndex {
public:
    // The item registered under the id (cut at its first blank here), null when none.
    CDevDef* Find(std::string_view id) const;
    // The item under its id, in place of one registered under the same id before.
    void Insert(CDevDef* item);
    // Takes the item out when it is the one under its id.
    void Erase(const CDevDef* item);
    void Clear();
    size_t size() const { return m_count; }

private:
    static uint64_t HashOf(const CDevDef* item);
    // The slot of the item's key or of the id's: where it is, or the empty one where it goes.
    size_t SlotOf(const CDevDef* item) const;
    size_t SlotOf(std::string_view key, uint64_t hash) const;
    void Grow();

    std::vector<CDevDef*> m_slots;  // a power of two long, or empty
    size_t m_count = 0;
};
