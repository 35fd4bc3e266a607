// What every linkhub class shares: making one for the module's own use, and raising an
// event to the clients of a connection point.
#pragma once

#include <span>

#include "platform/com/connpoint.h"
#include "platform/com/object.h"

namespace hv::linkhub {

// A new T handed out as *out; failure when it cannot be made.
template <class T, class I>
HRESULT MakeInto(I** out, HRESULT failure) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ComPtr<T> made = com::MakeObject<T>();
    if (!made) return failure;
    *out = made.Detach();
    return S_OK;
}

// Calls every client of the point in connection order, outside its lock; reversed holds
// the arguments last first, as Invoke takes them. The clients' results are not examined.
inline void RaiseEvent(const com::ConnectionPoint& point, DISPID id, std::span<VARIANT> reversed) {
    constexpr LCID kSystemDefaultLocale = 0x400;
    DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
    for (const ComPtr<IUnknown>& client : point.Sinks()) {
        auto* disp = static_cast<IDispatch*>(client.Get());
        VARIANT result;
        VariantInit(&result);
        disp->Invoke(id, IID_NULL, kSystemDefaultLocale, DISPATCH_METHOD, &params, &result, nullptr,
                     nullptr);
        VariantClear(&result);
    }
}

}  // namespace hv::linkhub
