// A standard enumerator (IEnumXxx: Next, Skip, Reset, Clone) over a snapshot of items taken
// when it is made. Clones share the snapshot and copy the position.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/comptr.h"
#include "platform/com/object.h"

#pragma GCC visibility push(hidden)

namespace hv::com {

namespace detail {
// How one stored item is handed out: the receiver owns (and frees) what it gets.
template <class I>
inline void CopyOut(const ComPtr<I>& from, I** to) {
    *to = from.Get();
    if (*to) (*to)->AddRef();
}
inline void CopyOut(const Variant& from, VARIANT* to) {
    VariantInit(to);
    VariantCopy(to, from.Get());
}
inline void CopyOut(const std::u16string& from, LPOLESTR* to) {
    auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((from.size() + 1) * sizeof(OLECHAR)));
    if (p) {
        from.copy(p, from.size());
        p[from.size()] = 0;
    }
    *to = p;
}
struct Connection {
    ComPtr<IUnknown> sink;
    DWORD cookie;
};
inline void CopyOut(const Connection& from, CONNECTDATA* to) {
    to->pUnk = from.sink.Get();
    if (to->pUnk) to->pUnk->AddRef();
    to->dwCookie = from.cookie;
}
}  // namespace detail

// IEnum is the enumerator interface, Item what its Next hands out, Stored what the snapshot
// keeps (ComPtr<I> for I*, Variant for VARIANT, std::u16string for LPOLESTR, Connection for
// CONNECTDATA).
template <class IEnum, class Item, class Stored>
class Enumerator final : public Object<Enumerator<IEnum, Item, Stored>, IEnum> {
public:
    using Items = std::vector<Stored>;
    explicit Enumerator(std::shared_ptr<const Items> items, size_t pos = 0)
        : items_(std::move(items)), pos_(pos) {}

    // Makes an enumerator over items and gives it out as *out.
    static HRESULT Create(Items items, IEnum** out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        auto e = MakeObject<Enumerator>(std::make_shared<const Items>(std::move(items)));
        if (!e) return E_OUTOFMEMORY;
        *out = e.Detach();
        return S_OK;
    }

    HRESULT Next(ULONG celt, Item* out, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        if (!out || (celt > 1 && !fetched)) return E_POINTER;
        ULONG n = 0;
        {
            std::lock_guard lock(mu_);
            for (; n < celt && pos_ < items_->size(); ++n)
                detail::CopyOut((*items_)[pos_++], &out[n]);
        }
        if (fetched) *fetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override {
        std::lock_guard lock(mu_);
        const size_t left = items_->size() - pos_;
        pos_ += celt < left ? celt : left;
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        std::lock_guard lock(mu_);
        pos_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnum** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        size_t pos;
        {
            std::lock_guard lock(mu_);
            pos = pos_;
        }
        auto e = MakeObject<Enumerator>(items_, pos);
        if (!e) return E_OUTOFMEMORY;
        *out = e.Detach();
        return S_OK;
    }

private:
    const std::shared_ptr<const Items> items_;  // immutable snapshot
    std::mutex mu_;                             // guards pos_
    size_t pos_;
};

using EnumUnknown = Enumerator<IEnumUnknown, IUnknown*, ComPtr<IUnknown>>;
using EnumString = Enumerator<IEnumString, LPOLESTR, std::u16string>;
using EnumVariant = Enumerator<IEnumVARIANT, VARIANT, Variant>;
using EnumConnections = Enumerator<IEnumConnections, CONNECTDATA, detail::Connection>;
using EnumConnectionPoints =
    Enumerator<IEnumConnectionPoints, IConnectionPoint*, ComPtr<IConnectionPoint>>;

}  // namespace hv::com

#pragma GCC visibility pop
