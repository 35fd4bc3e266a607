#include "servers/framework/item_id_index.h"

#include <string>

#include "platform/win/codepage.h"
#include "servers/framework/items.h"

namespace {

constexpr uint64_t kFnvBasis = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

std::string_view Cut(std::string_view id) {
    return id.substr(0, id.find(' '));
}

// f(byte) for each byte of the 8-bit form of a wide id up to its first blank, as FromUtf16
// makes it (a character it lacks is '?', a surrogate pair one of them); false as soon as f is.
template <class F>
bool EachKeyByte(std::u16string_view wide, F&& f) {
    for (size_t i = 0; i < wide.size(); ++i) {
        const int b = hv::Utf16CharToAnsi(wide[i]);
        const char c = b >= 0 ? static_cast<char>(b) : '?';
        if (c == ' ') break;
        if (!f(c)) return false;
        if (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size() &&
            wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF)
            ++i;
    }
    return true;
}

uint64_t HashStep(uint64_t h, char c) {
    return (h ^ static_cast<unsigned char>(c)) * kFnvPrime;
}

bool KeyIs(const CDevDef* item, std::string_view key) {
    size_t at = 0;
    return EachKeyByte(item->GetItemIdWide(),
                       [&](char c) { return at < key.size() && key[at++] == c; }) &&
           at == key.size();
}

}  // namespace

uint64_t CItemIdIndex::HashOf(const CDevDef* item) {
    uint64_t h = kFnvBasis;
    EachKeyByte(item->GetItemIdWide(), [&](char c) {
        h = HashStep(h, c);
        return true;
    });
    return h;
}

size_t CItemIdIndex::SlotOf(std::string_view key, uint64_t hash) const {
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask)
        if (!m_slots[i] || KeyIs(m_slots[i], key)) return i;
}

size_t CItemIdIndex::SlotOf(const CDevDef* item) const {
    // Items come and go far less often than they are looked for: their key is made once here.
    std::string key;
    EachKeyByte(item->GetItemIdWide(), [&](char c) {
        key += c;
        return true;
    });
    return SlotOf(key, HashOf(item));
}

CDevDef* CItemIdIndex::Find(std::string_view id) const {
    if (m_count == 0) return nullptr;
    const std::string_view key = Cut(id);
    uint64_t h = kFnvBasis;
    for (char c : key) h = HashStep(h, c);
    return m_slots[SlotOf(key, h)];
}

void CItemIdIndex::Insert(CDevDef* item) {
    if ((m_count + 1) * 4 > m_slots.size() * 3) Grow();
    CDevDef*& slot = m_slots[SlotOf(item)];
    if (!slot) ++m_count;
    slot = item;
}

void CItemIdIndex::Erase(const CDevDef* item) {
    if (m_count == 0) return;
    size_t hole = SlotOf(item);
    if (m_slots[hole] != item) return;
    m_slots[hole] = nullptr;
    --m_count;
    // Each item after the hole up to the next empty slot whose search would now stop at the
    // hole moves into it, so that no search stops short of an item.
    const size_t mask = m_slots.size() - 1;
    for (size_t i = (hole + 1) & mask; m_slots[i]; i = (i + 1) & mask) {
        const size_t home = HashOf(m_slots[i]) & mask;
        // Whether home lies cyclically in (hole, i]: then the item stays.
        const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
        if (stays) continue;
        m_slots[hole] = m_slots[i];
        m_slots[i] = nullptr;
        hole = i;
    }
}

void CItemIdIndex::Clear() {
    std::vector<CDevDef*>().swap(m_slots);
    m_count = 0;
}

void CItemIdIndex::Grow() {
    std::vector<CDevDef*> old;
    old.swap(m_slots);
    m_slots.assign(old.empty() ? 16 : old.size() * 2, nullptr);
    // The keys are distinct: each item takes the first empty slot from its home.
    const size_t mask = m_slots.size() - 1;
    for (CDevDef* item : old) {
        if (!item) continue;
        size_t i = HashOf(item) & mask;
        while (m_slots[i]) i = (i + 1) & mask;
        m_slots[i] = item;
    }
}
