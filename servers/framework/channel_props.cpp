#include "servers/framework/channel_props.h"

#include <strings.h>

#include <string_view>

#include "platform/com/comptr.h"

LONG ListChannelProperties(std::span<const ChannelPropertyDef> table, LONG* count, VARIANT* names,
                           VARIANT* types) {
    const LONG size = static_cast<LONG>(table.size());
    if (count) *count = size;
    if (!names || !types) return E_INVALIDARG;
    VariantClear(names);
    VariantClear(types);
    SAFEARRAY* n = SafeArrayCreateVector(VT_BSTR, 0, ULONG(size));
    SAFEARRAY* t = SafeArrayCreateVector(VT_I2, 0, ULONG(size));
    if (!n || !t) {
        if (n) SafeArrayDestroy(n);
        if (t) SafeArrayDestroy(t);
        return E_OUTOFMEMORY;
    }
    HRESULT hr = S_OK;
    for (LONG i = 0; i < size && SUCCEEDED(hr); ++i) {
        hv::Bstr name{std::string_view(table[i].name)};
        hr = SafeArrayPutElement(n, &i, name.Get());
        SHORT vt = static_cast<SHORT>(table[i].vt);
        if (SUCCEEDED(hr)) hr = SafeArrayPutElement(t, &i, &vt);
    }
    names->vt = VT_ARRAY | VT_BSTR;
    names->parray = n;
    types->vt = VT_ARRAY | VT_I2;
    types->parray = t;
    return hr;
}

namespace {

const ChannelPropertyDef* Find(std::span<const ChannelPropertyDef> table, LPCSTR name,
                               const VARTYPE* vt) {
    if (!name) return nullptr;
    for (const ChannelPropertyDef& p : table)
        if (strcasecmp(p.name, name) == 0 && (!vt || p.vt == *vt)) return &p;
    return nullptr;
}

}  // namespace

const ChannelPropertyDef* FindChannelProperty(std::span<const ChannelPropertyDef> table,
                                              LPCSTR name) {
    return Find(table, name, nullptr);
}

const ChannelPropertyDef* FindChannelProperty(std::span<const ChannelPropertyDef> table,
                                              LPCSTR name, VARTYPE vt) {
    return Find(table, name, &vt);
}
