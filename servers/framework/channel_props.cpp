#include "servers/framework/channel_props.h"

#include <strings.h>

#include <string_view>
#include <vector>

#include "platform/com/comptr.h"

LONG ListChannelProperties(std::span<const ChannelPropertyDef> table, LONG* count, VARIANT* names,
                           VARIANT* types) {
    const LONG size = static_cast<LONG>(table.size());
    if (count) *count = size;
    if (!names || !types) return E_INVALIDARG;
    VariantClear(names);
    VariantClear(types);
    std::vector<hv::Bstr> nameTexts;
    std::vector<SHORT> typeCodes;
    nameTexts.reserve(table.size());
    typeCodes.reserve(table.size());
    for (const ChannelPropertyDef& p : table) {
        nameTexts.emplace_back(std::string_view(p.name));
        typeCodes.push_back(static_cast<SHORT>(p.vt));
    }
    hv::SafeArray n = hv::SafeArray::Vector(VT_BSTR, nameTexts);
    hv::SafeArray t = hv::SafeArray::Vector(VT_I2, typeCodes);
    if (!n || !t) return E_OUTOFMEMORY;
    names->vt = VT_ARRAY | VT_BSTR;
    names->parray = n.Detach();
    types->vt = VT_ARRAY | VT_I2;
    types->parray = t.Detach();
    return S_OK;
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
