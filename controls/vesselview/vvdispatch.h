// Rows of the elements' dispatch tables: plain members read and written by DISPID, with an
// optional notification after a put, and the index argument of indexed properties.
#pragma once

#include <QString>
#include <type_traits>

#include "controls/vesselview/vvtypes.h"
#include "platform/com/dispatch.h"
#include "platform/win/codepage.h"

#pragma GCC visibility push(hidden)

namespace hv::vesselview::dispatch {

using hv::com::DispatchCall;

// Maps a member's C++ type to the VARTYPE that PutValue asks for. OLE_COLOR is unsigned and int is
// signed, yet both travel as VT_I4. Every type not listed falls through to VT_BSTR, so a new
// member type needs a case here and matching branches in ToVariant and PutValue.
template <class V>
constexpr VARTYPE kVt = std::is_same_v<V, bool>        ? VT_BOOL
                        : std::is_same_v<V, short>     ? VT_I2
                        : std::is_same_v<V, double>    ? VT_R8
                        : std::is_same_v<V, OLE_COLOR> ? VT_I4
                        : std::is_same_v<V, int>       ? VT_I4
                                                       : VT_BSTR;

template <class V>
hv::Variant ToVariant(const V& v) {
    // The text is passed with its explicit length rather than as a null-terminated pointer.
    // Colours and ints are cast to LONG to match VT_I4: a system colour such as 0x80000005 becomes
    // negative but keeps its bits, and PutValue casts it back.
    if constexpr (std::is_same_v<V, QString>)
        return hv::Variant(std::u16string_view(reinterpret_cast<const char16_t*>(v.utf16()),
                                               static_cast<std::size_t>(v.size())));
    else if constexpr (std::is_same_v<V, OLE_COLOR> || std::is_same_v<V, int>)
        return hv::Variant(static_cast<LONG>(v));
    else
        return hv::Variant(v);
}

// The value of a put, converted to V.
template <class V>
HRESULT PutValue(DispatchCall& c, V* out) {
    hv::Variant v;
    // On failure the HRESULT goes back to the caller and *out stays untouched, which lets the put
    // functions leave the element as it was.
    if (HRESULT hr = c.GetPutValue(kVt<V>, v.Get()); FAILED(hr)) return hr;
    // Any nonzero boolVal counts as true, not just VARIANT_TRUE (-1). In the string branch a null
    // BSTR gives an empty string; otherwise the text is measured up to its first null character.
    if constexpr (std::is_same_v<V, bool>)
        *out = v->boolVal != VARIANT_FALSE;
    else if constexpr (std::is_same_v<V, short>)
        *out = v->iVal;
    else if constexpr (std::is_same_v<V, double>)
        *out = v->dblVal;
    else if constexpr (std::is_same_v<V, OLE_COLOR>)
        *out = static_cast<OLE_COLOR>(v->lVal);
    else if constexpr (std::is_same_v<V, int>)
        *out = v->lVal;
    else
        *out = QString::fromUtf16(reinterpret_cast<const char16_t*>(v->bstrVal),
                                  v->bstrVal
                                      ? static_cast<qsizetype>(std::char_traits<char16_t>::length(
                                            reinterpret_cast<const char16_t*>(v->bstrVal)))
                                      : 0);
    return S_OK;
}

template <class V>
HRESULT Result(DispatchCall& c, const V& v) {
    c.SetResult(ToVariant(v));
    return S_OK;
}

// The Index argument (a short) of an indexed property.
inline HRESULT Index(DispatchCall& c, short* index) {
    // IndexedGet and IndexedSet both come through here with the same count of 1, because the value
    // of a put is fetched separately by PutValue. The count is checked before argument 0 is read.
    if (HRESULT hr = c.Expect(1); FAILED(hr)) return hr;
    return c.GetShort(0, index);
}

// The member pointer is a template argument, so each property gets its own instantiation whose
// plain address fits into a Member row.
template <class T, auto M>
HRESULT Get(T& self, DispatchCall& c) {
    if (HRESULT hr = c.Expect(0); FAILED(hr)) return hr;
    return Result(c, self.*M);
}

// After is an optional member function of the element. VV_PROP without a fifth argument leaves it
// at nullptr, and the if constexpr below then compiles no call at all.
template <class T, auto M, auto After = nullptr>
HRESULT Put(T& self, DispatchCall& c) {
    using V = std::remove_cvref_t<decltype(self.*M)>;
    V v{};
    if (HRESULT hr = PutValue(c, &v); FAILED(hr)) return hr;
    // The member is written only once the conversion has succeeded, and After runs after the write
    // so that it sees the new value. The old value is not compared, so putting an equal value
    // notifies as well.
    self.*M = v;
    if constexpr (!std::is_same_v<decltype(After), std::nullptr_t>) (self.*After)();
    return S_OK;
}

// A get and a put row of a plain member.
#define VV_PROP(T, name, id, member, ...)                                                          \
    hv::com::Member<T>{name, id, DISPATCH_PROPERTYGET, &hv::vesselview::dispatch::Get<T, member>}, \
        hv::com::Member<T> {                                                                       \
        name, id, DISPATCH_PROPERTYPUT, &hv::vesselview::dispatch::Put<T, member, ##__VA_ARGS__>   \
    }

// The rows every element starts with: Description (1), Visible (2), DrawOrder (3); and the
// Editable (4) and Color (5) rows of the editable elements.
#define VV_ELEMENT_ROWS(T)                                             \
    VV_PROP(T, "Description", 1, &T::Description),                     \
        VV_PROP(T, "Visible", 2, &T::Visible, &T::InvalidatePlotArea), \
        VV_PROP(T, "DrawOrder", 3, &T::DrawOrder, &T::RequestResort)
// Expands to four rows, a get and a put for each property, with no trailing comma; the table that
// uses it supplies the comma between this and VV_ELEMENT_ROWS.
#define VV_EDITABLE_ROWS(T)                                          \
    VV_PROP(T, "Editable", 4, &T::Editable, &T::InvalidatePlotArea), \
        VV_PROP(T, "Color", 5, &T::Color, &T::InvalidatePlotArea)

// A get and a put row served by a getter and a setter of the element.
template <class T, auto Getter>
HRESULT CallGet(T& self, DispatchCall& c) {
    if (HRESULT hr = c.Expect(0); FAILED(hr)) return hr;
    return Result(c, (self.*Getter)());
}
// V is named explicitly, not deduced from Setter, so a setter may take its parameter by value or
// by const reference. V selects the conversion and must be one of the types PutValue handles.
template <class T, class V, auto Setter>
HRESULT CallSet(T& self, DispatchCall& c) {
    V v{};
    if (HRESULT hr = PutValue(c, &v); FAILED(hr)) return hr;
    (self.*Setter)(v);
    return S_OK;
}
#define VV_PROP_FN(T, V, name, id, getter, setter)                                       \
    hv::com::Member<T>{name, id, DISPATCH_PROPERTYGET,                                   \
                       &hv::vesselview::dispatch::CallGet<T, getter>},                   \
        hv::com::Member<T> {                                                             \
        name, id, DISPATCH_PROPERTYPUT, &hv::vesselview::dispatch::CallSet<T, V, setter> \
    }

// An indexed property: Getter(short) -> V and Setter(short, V).
template <class T, auto Getter>
HRESULT IndexedGet(T& self, DispatchCall& c) {
    // The index reaches Getter exactly as the caller sent it; its range is for the getter to
    // judge.
    short i = 0;
    if (HRESULT hr = Index(c, &i); FAILED(hr)) return hr;
    return Result(c, (self.*Getter)(i));
}
template <class T, class V, auto Setter>
HRESULT IndexedSet(T& self, DispatchCall& c) {
    short i = 0;
    if (HRESULT hr = Index(c, &i); FAILED(hr)) return hr;
    V v{};
    // Index and value must both convert before Setter runs, so a failed call changes nothing in
    // the element.
    if (HRESULT hr = PutValue(c, &v); FAILED(hr)) return hr;
    (self.*Setter)(i, v);
    return S_OK;
}
// V is the type of the value only; the index is a short in every indexed row.
#define VV_INDEXED(T, V, name, id, getter, setter)                                          \
    hv::com::Member<T>{name, id, DISPATCH_PROPERTYGET,                                      \
                       &hv::vesselview::dispatch::IndexedGet<T, getter>},                   \
        hv::com::Member<T> {                                                                \
        name, id, DISPATCH_PROPERTYPUT, &hv::vesselview::dispatch::IndexedSet<T, V, setter> \
    }

// A method without arguments or result.
template <class T, auto Fn>
HRESULT Method(T& self, DispatchCall& c) {
    // A call with the wrong number of arguments fails here, before Fn has had any effect. Whatever
    // Fn returns is dropped, no result is set, and the caller gets S_OK.
    if (HRESULT hr = c.Expect(0); FAILED(hr)) return hr;
    (self.*Fn)();
    return S_OK;
}

}  // namespace hv::vesselview::dispatch

#pragma GCC visibility pop
