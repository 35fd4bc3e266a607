// A wide string of sixteen bytes for records kept by the thousand (a channel item's id),
// where a std::u16string takes thirty-two: up to seven characters in place, a longer one in
// an allocation of its own. Always terminated, set once and not copied.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

namespace hv {

class CompactU16String {
public:
    CompactU16String() { m_chars[kTag] = kInline; }
    ~CompactU16String() { Free(); }
    CompactU16String(const CompactU16String&) = delete;
    CompactU16String& operator=(const CompactU16String&) = delete;

    // False without memory for a long text (the string is then empty).
    bool Assign(std::u16string_view text) {
        Free();
        if (text.size() <= kInline) {
            std::memcpy(m_chars, text.data(), text.size() * sizeof(char16_t));
            m_chars[text.size()] = 0;
            // The count of free places: 0 for seven characters, where it ends the text.
            m_chars[kTag] = static_cast<char16_t>(kInline - text.size());
            return true;
        }
        auto* heap = new (std::nothrow) char16_t[text.size() + 1];
        if (!heap) return false;
        std::memcpy(heap, text.data(), text.size() * sizeof(char16_t));
        heap[text.size()] = 0;
        const auto size = static_cast<std::uint32_t>(text.size());
        std::memcpy(m_chars, &heap, sizeof(heap));
        std::memcpy(m_chars + kSizeAt, &size, sizeof(size));
        m_chars[kTag] = kHeap;
        return true;
    }

    const char16_t* c_str() const { return IsHeap() ? Heap() : m_chars; }
    size_t size() const {
        if (!IsHeap()) return kInline - m_chars[kTag];
        std::uint32_t size = 0;
        std::memcpy(&size, m_chars + kSizeAt, sizeof(size));
        return size;
    }
    std::u16string_view view() const { return {c_str(), size()}; }
    operator std::u16string_view() const { return view(); }

private:
    static constexpr size_t kTag = 7;
    static constexpr size_t kPointerBytes = sizeof(char16_t*);
    static constexpr size_t kSizeAt = kPointerBytes / sizeof(char16_t);
    static constexpr char16_t kInline = 7;
    static constexpr char16_t kHeap = 0x8000;
    static_assert(kSizeAt + 2 <= kTag);

    bool IsHeap() const { return m_chars[kTag] == kHeap; }
    char16_t* Heap() const {
        char16_t* heap = nullptr;
        std::memcpy(&heap, m_chars, sizeof(heap));
        return heap;
    }
    void Free() {
        if (IsHeap()) delete[] Heap();
        m_chars[kTag] = kInline;
        m_chars[0] = 0;
    }

    alignas(char16_t*) char16_t m_chars[8];
};
static_assert(sizeof(CompactU16String) == 16);

}  // namespace hv
