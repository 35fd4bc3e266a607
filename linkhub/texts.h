// Text helpers shared by the device model's objects.
#pragma once

#include <optional>
#include <string>

#include "platform/com/com.h"
#include "platform/com/comptr.h"

namespace hv::linkhub {

inline std::u16string TextOf(BSTR b) {
    return std::u16string(b ? b : u"", SysStringLen(b));
}

// A text out argument owned by the caller; E_SM_OUT_OF_MEMORY when there is no text.
inline HRESULT OutText(const std::optional<std::u16string>& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!text) return hr_(0x80040702);
    *out = SysAllocStringLen(text->data(), UINT(text->size()));
    return *out ? S_OK : hr_(0x80040702);
}

// A text read through a getter; nothing when the getter fails.
template <class Obj, class Get>
std::optional<std::u16string> ReadText(Obj* obj, Get get) {
    Bstr b;
    if (!obj || FAILED((obj->*get)(b.Put()))) return std::nullopt;
    return std::u16string(b.View());
}

}  // namespace hv::linkhub
