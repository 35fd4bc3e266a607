/*
 * Lists, reads and writes a channel's named properties from a table of rows, so the functions hold
 * no property names of their own. Listing walks the table, while a read and a write first find
 * their row through one shared search that ignores case. A read takes the value from the current
 * settings; a write checks it against the row and stores it in the settings passed as pending. A
 * row with neither slot is worked out on each read and cannot be written.
 */
#include "servers/framework/channel_props.h"

#include <strings.h>

#include <string_view>
#include <vector>

#include "platform/com/comptr.h"
#include "servers/framework/serial_ports.h"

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
    // Both arrays exist before either VARIANT is filled, so a failure leaves the two empty and
    // never one filled alone.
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
    // The first match wins. If a name had two rows of different types, a read would get the first
    // and a write the one of its value's type.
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

LONG ReadChannelProperty(std::span<const ChannelPropertyDef> table, ChannelBoolForm form,
                         const ChannelSettings& current, LPCSTR name, VARIANT* value) {
    if (!name || !value) return 1;
    const ChannelPropertyDef* found = FindChannelProperty(table, name);
    if (!found) return 1;
    const ChannelPropertyDef& p = *found;
    VariantClear(value);
    if (p.text < 0 && p.value < 0) {
        CCommPortEnum ports;
        const CHLVString list = ports.GetPortList();
        value->vt = VT_BSTR;
        value->bstrVal = hv::Bstr(std::string_view(static_cast<const char*>(list))).Detach();
    } else if (p.text >= 0) {
        value->vt = VT_BSTR;
        value->bstrVal =
            hv::Bstr(std::string_view(static_cast<const char*>(current.strTexts[p.text]))).Detach();
    } else if (p.vt == VT_BOOL) {
        // A stored 1 reads back as 1 under AsGiven and as VARIANT_TRUE, which is -1, under
        // OneOrZero.
        const LONG stored = current.nValues[p.value];
        value->vt = VT_BOOL;
        value->boolVal = form == ChannelBoolForm::AsGiven ? static_cast<VARIANT_BOOL>(stored)
                         : stored                         ? VARIANT_TRUE
                                                          : VARIANT_FALSE;
    } else {
        value->vt = VT_I4;
        value->lVal = current.nValues[p.value];
    }
    return 0;
}

LONG WriteChannelProperty(std::span<const ChannelPropertyDef> table, ChannelBoolForm form,
                          LPCSTR name, const VARIANT& value, ChannelSettings* pending,
                          const ChannelPropertyDef** changed) {
    // The type has to match exactly: a VT_I2 value does not find a VT_I4 row and is not converted
    // for it.
    const ChannelPropertyDef* found = FindChannelProperty(table, name, value.vt);
    if (!found || !pending || (found->text < 0 && found->value < 0)) return KVR_E_PROPERTY_UNKNOWN;
    const ChannelPropertyDef& p = *found;
    if (p.text >= 0) {
        const std::string text = hv::Bstr(value.bstrVal).ToString();
        pending->strTexts[p.text] = text.c_str();
    } else {
        LONG v = value.lVal;
        if (p.vt == VT_BOOL)
            v = form == ChannelBoolForm::AsGiven ? LONG(value.boolVal) : (value.boolVal ? 1 : 0);
        // Both limits are allowed values: with min 1 and max 10, 0 is below, 11 is above, and 1
        // and 10 pass.
        if (p.ranged && v < p.min) return KVR_E_PROPERTY_BELOW;
        if (p.ranged && v > p.max) return KVR_E_PROPERTY_ABOVE;
        // An empty refused equals no number, so a row without one refuses nothing here. The test
        // also covers rows without a range.
        if (v == p.refused) return KVR_E_PROPERTY_ABOVE;
        pending->nValues[p.value] = v;
    }
    if (changed) *changed = &p;
    return 0;
}
