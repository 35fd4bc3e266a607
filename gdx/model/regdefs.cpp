// The device object's register definitions: tags, types, limits, enumerations and bit fields
// from the device description that linkhub holds loaded.
#include <cctype>
#include <cmath>

#include "gdx/core/context.h"
#include "gdx/core/language.h"
#include "gdx/model/videvice.h"
#include "platform/forms/units.h"
#include "platform/forms/vb.h"

namespace gdx {

namespace {

using model_detail::B;
using model_detail::Check;

// The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative numbers,
// which it does not accept.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Holding for kind 0, input for any other kind.
LONG HoldingFlag(std::int32_t kind) {
    return kind == 0 ? 1 : 0;
}

// Uses the array up: Detach hands it to v, which releases it, so the caller's SafeArray is empty
// afterwards. An array that was never filled gives an empty list, because ArrayElements returns
// nothing for a null array.
std::vector<std::string> Texts(hv::SafeArray& a) {
    std::vector<std::string> out;
    hv::Variant v;
    v->vt = VT_ARRAY | VT_BSTR;
    v->parray = a.Detach();
    for (const hv::Variant& e : ArrayElements(*v.Get())) out.push_back(e.ToString());
    return out;
}

// A 16-bit integer of a number text: type mismatch (13) or overflow (6) otherwise.
std::int16_t Int16(const std::string& text, bool round) {
    if (!hv::forms::IsNumeric(text)) throw GdxError(13, "Type mismatch");
    double v = hv::forms::Val(text);
    if (round) v = hv::forms::RoundHalfEven(v);
    v = hv::forms::RoundHalfEven(v);
    // The range is tested after rounding: 32767.4 becomes 32767 and passes, 32767.6 becomes 32768
    // and overflows.
    if (v < -32768 || v > 32767) throw GdxError(6, "Overflow");
    return std::int16_t(v);
}

// The code of a description's unit text from the one unit table; none for an unknown text.
std::int32_t UnitCode(const std::string& text) {
    const hv::forms::units::UnitInfo* unit = hv::forms::units::FromText(text);
    return unit ? unit->code : hv::forms::units::kNoneUnit;
}

}  // namespace

// True means the tag cannot be used: it is empty or unknown, there is no device object, or the
// call failed. gl_LastError stays 0 in the first two cases and holds the error number in the
// others. Callers in this class take false as proof that m_smDevice is set and use it without a
// test of their own.
bool cls_VIDevice::fb_GetDeviceTagStatus(const std::string& c_Identifier,
                                         std::int32_t i_RegisterType) {
    Ctx().gl_LastError = 0;
    if (c_Identifier.empty()) return true;
    try {
        if (!m_smDevice) throw GdxError(std::int32_t(E_POINTER), "");
        LONG found = 0;
        Check(m_smDevice->CheckIdentifier(HoldingFlag(i_RegisterType), B(c_Identifier).Get(),
                                          &found));
        return found == 0;
    } catch (const GdxError& e) {
        Ctx().gl_LastError = e.Number();
        return true;
    }
}

std::string cls_VIDevice::fc_GetRegisterType(const std::string& ca_RegName,
                                             std::int32_t en_RegType) {
    Ctx().gl_LastError = 0;
    // This name is answered without the device object, so it works even when none is present.
    if (ca_RegName == "Undefined") return "FLOAT";
    try {
        if (!m_smDevice) throw GdxError(std::int32_t(E_POINTER), "");
        hv::Bstr type;
        Check(
            m_smDevice->GetRegisterType(HoldingFlag(en_RegType), B(ca_RegName).Get(), type.Put()));
        return type.ToString();
    } catch (const GdxError& e) {
        Ctx().gl_LastError = e.Number();
        return {};
    }
}

// Returns the error number and leaves gl_LastError alone. Without a device object or with a count
// that is no number, the four lists stay as they were; once the call is made they are replaced,
// even when it failed. b_RegType true passes 1, the flag HoldingFlag gives for kind 0, so the bool
// and the kind number run in opposite directions.
std::int32_t cls_VIDevice::fl_GetRegistersByTag(bool b_RegType, const std::string& c_StartTag,
                                                const std::string& i_RegCount,
                                                std::vector<std::string>& ca_RegNames,
                                                std::vector<std::string>& ia_RegAddresses,
                                                std::vector<std::string>& ca_RegUnits,
                                                std::vector<std::string>& ca_RegTypes) {
    if (!m_smDevice) return std::int32_t(E_POINTER);
    if (!hv::forms::IsNumeric(i_RegCount)) return 13;
    hv::SafeArray names, addresses, units, types;
    // The cast drops a fraction: a count of "12.7" asks for 12 registers.
    const HRESULT hr = m_smDevice->GetRegistersByTag(b_RegType ? 1 : 0, B(c_StartTag).Get(),
                                                     LONG(hv::forms::Val(i_RegCount)), names.Put(),
                                                     addresses.Put(), units.Put(), types.Put());
    ca_RegNames = Texts(names);
    ia_RegAddresses = Texts(addresses);
    ca_RegUnits = Texts(units);
    ca_RegTypes = Texts(types);
    return FAILED(hr) ? std::int32_t(hr) : 0;
}

// Follows the same rules for errors and lists as fl_GetRegistersByTag, but starts at an address,
// which is passed on as decimal text.
std::int32_t cls_VIDevice::fl_GetRegistersByAddressIncludingUndefined(
    bool b_RegType, std::int32_t l_StartAddress, std::int32_t l_RegCount,
    std::vector<std::string>& ca_RegNames, std::vector<std::string>& ia_Addresses,
    std::vector<std::string>& ca_RegUnits, std::vector<std::string>& ca_RegTypes) {
    if (!m_smDevice) return std::int32_t(E_POINTER);
    hv::SafeArray names, addresses, units, types;
    const HRESULT hr = m_smDevice->GetRegisterByAddressIncludingUndefined(
        b_RegType ? 1 : 0, B(std::to_string(l_StartAddress)).Get(), l_RegCount, names.Put(),
        addresses.Put(), units.Put(), types.Put());
    ca_RegNames = Texts(names);
    ia_Addresses = Texts(addresses);
    ca_RegUnits = Texts(units);
    ca_RegTypes = Texts(types);
    return FAILED(hr) ? std::int32_t(hr) : 0;
}

bool cls_VIDevice::fb_CheckBit(std::int32_t l_Value, std::int16_t i_Index) {
    // A negative index counts as a bit that is not set, and is answered before the device object
    // is needed. The -1 of fi_GetBitIndex can therefore be passed straight in.
    if (i_Index < 0) return false;
    if (!m_smDevice) throw GdxError(std::int32_t(E_POINTER), "");
    LONG set = 0;
    Check(m_smDevice->CheckBit(l_Value, i_Index, &set));
    return set != 0;
}

// Finds the bit number of a named field, ignoring case; the first matching name decides. An
// unusable tag, a failed lookup and an unknown field are all answered with -1. c_BitField is
// changed for the caller too: it comes back in lower case once the tag is known.
std::int16_t cls_VIDevice::fi_GetBitIndex(const std::string& c_RegName, std::int32_t i_RegType,
                                          std::string& c_BitField) {
    if (fb_GetDeviceTagStatus(c_RegName, i_RegType)) return -1;
    c_BitField = Lower(c_BitField);
    std::vector<std::string> names, bits;
    if (fl_GetBitFieldEntries(i_RegType, c_RegName, names, bits) != 0) return -1;
    for (size_t k = 0; k < names.size() && k < bits.size(); ++k)
        if (Lower(names[k]) == c_BitField) {
            try {
                // A bit text that is no number or does not fit 16 bits ends in -1 here and does
                // not reach the caller as an exception.
                return Int16(bits[k], false);
            } catch (const GdxError&) {
                return -1;
            }
        }
    return -1;
}

// An empty text can be the device object's own answer or a failure; gl_LastError is 0 only for the
// former.
std::string cls_VIDevice::fc_GetOutputSourceUnits(const std::string& SourceNo) {
    Ctx().gl_LastError = 0;
    try {
        if (!m_smDevice) throw GdxError(std::int32_t(E_POINTER), "");
        hv::Bstr unit;
        Check(m_smDevice->GetOutputSourceUnits(B(SourceNo).Get(), unit.Put()));
        return unit.ToString();
    } catch (const GdxError& e) {
        Ctx().gl_LastError = e.Number();
        return {};
    }
}

RegisterDefaults cls_VIDevice::ft_GetDefaultValues(const std::string& tag, std::int32_t kind) {
    Ctx().gl_LastError = 0;
    RegisterDefaults r;
    // r goes back with its initial values. gl_LastError then tells an unknown or empty tag (0)
    // from a lookup that failed.
    if (tag.empty() || fb_GetDeviceTagStatus(tag, kind)) return r;
    try {
        // HoldingFlag takes any kind but 0 as input, while here only 0 and 1 pass. The tag lookup
        // comes first, so error 5 arises only for a tag that was found.
        if (kind != 0 && kind != 1) throw GdxError(5, "Invalid procedure call or argument");
        hv::SafeArray values;
        Check(m_smDevice->GetDefaultValues(kind == 0 ? 1 : 0, B(tag).Get(), values.Put()));
        const std::vector<std::string> t = Texts(values);
        // The four texts are, in order, the default, the minimum, the maximum and the unit.
        if (t.size() < 4) throw GdxError(9, "Subscript out of range");
        // An empty default becomes -999, while a text that is neither empty nor numeric leaves
        // defaultValue untouched. For the limits any text that is no number gives -999, and
        // hasMinimum and hasMaximum tell that apart from a real limit of -999.
        if (t[0].empty())
            r.defaultValue = -999;
        else if (hv::forms::IsNumeric(t[0]))
            r.defaultValue = hv::forms::Val(t[0]);
        r.hasMinimum = hv::forms::IsNumeric(t[1]);
        r.hasMaximum = hv::forms::IsNumeric(t[2]);
        r.minimum = r.hasMinimum ? hv::forms::Val(t[1]) : -999;
        r.maximum = r.hasMaximum ? hv::forms::Val(t[2]) : -999;
        r.unit = UnitCode(t[3]);
    } catch (const GdxError& e) {
        Ctx().gl_LastError = e.Number();
        // Marks the result as failed; values set before the error remain in r.
        r.unit = -999;
    }
    return r;
}

// Serves enumerations and bit fields alike. The entries are gathered in kept and reach table only
// when all of them were converted, so a caller gets the whole table or, with gl_LastError set, an
// empty one, never a part.
EntryTable cls_VIDevice::Entries(const std::string& tag, std::int32_t kind, bool bitField) {
    Ctx().gl_LastError = 0;
    EntryTable table;
    if (fb_GetDeviceTagStatus(tag, kind)) return table;
    try {
        std::vector<std::string> names, values;
        // fl_GetEnumEntries and fl_GetBitFieldEntries take kind 1 as input, as here.
        const std::int32_t kindArg = kind == 0 ? 0 : 1;
        const std::int32_t hr = bitField ? fl_GetBitFieldEntries(kindArg, tag, names, values)
                                         : fl_GetEnumEntries(kindArg, tag, names, values);
        if (hr != 0) throw GdxError(hr, "");
        EntryTable kept;
        for (size_t k = 0; k < names.size(); ++k) {
            // A skipped name takes no slot, but values is still read at the original position k.
            // The names "A", "", "B" fill slots 0 and 1, and "B" gets the value at position 2.
            if (names[k].empty() || (bitField && Lower(names[k]) == "reserved")) continue;
            // The limit counts kept entries only: skipped names do not use it up, and the 33rd
            // kept one raises error 9.
            if (kept.count >= 32) throw GdxError(9, "Subscript out of range");
            kept.names[size_t(kept.count)] = names[k];
            kept.values[size_t(kept.count)] =
                Int16(k < values.size() ? values[k] : std::string(), !bitField);
            ++kept.count;
        }
        table = kept;
    } catch (const GdxError& e) {
        Ctx().gl_LastError = e.Number();
    }
    return table;
}

EntryTable cls_VIDevice::ft_GetEnumEntries(const std::string& tag, std::int32_t kind) {
    return Entries(tag, kind, false);
}

EntryTable cls_VIDevice::ft_GetBitFieldEntries(const std::string& tag, std::int32_t kind) {
    return Entries(tag, kind, true);
}

// Resolves a reference of the form tag.entry. An empty reference, an empty part, an unknown tag or
// a caught error gives the initial EntryValue; an entry the tag does not have gives the entry's
// name with -999; a match gives its number and true as the third member.
EntryValue cls_VIDevice::EntryOf(const std::string& reference, std::int32_t kind, bool label) {
    Ctx().gl_LastError = 0;
    EntryValue start;
    if (reference.empty()) return start;
    const size_t dot = reference.find('.');
    if (dot == std::string::npos) {
        // This throw lies outside the try block below, so it reaches the caller of
        // fl_GetLabelEntryValue. fl_GetEntryValue reports the same error through gl_LastError
        // instead.
        if (label) throw GdxError(9, "Subscript out of range");
        Ctx().gl_LastError = 9;
        return start;
    }
    const std::string tag = reference.substr(0, dot);
    const size_t next = reference.find('.', dot + 1);
    // Text after a second dot is ignored. In "MODE.AUTO.X" dot is 4 and next is 9, so 4 characters
    // from position 5 are taken: "AUTO".
    const std::string entry =
        reference.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1);
    if (tag.empty() || entry.empty()) return start;
    try {
        if (fb_GetDeviceTagStatus(tag, kind)) return start;
        const LONG flag = HoldingFlag(kind);
        LONG found = 0;
        Check(m_smDevice->CheckEnumBitfieldEntry(flag, B(tag).Get(), B(entry).Get(), &found));
        if (!found) return EntryValue{entry, -999};
        hv::Bstr type;
        Check(m_smDevice->GetRegisterType(flag, B(tag).Get(), type.Put()));
        const std::string t = type.ToString();
        std::vector<std::string> names, values;
        std::int32_t hr = 0;
        const std::int32_t kindArg = kind == 0 ? 0 : 1;
        // The type decides which list holds the entry. "SENUM" is accepted for labels only; for a
        // plain entry value it ends in error 13 like any other type.
        if (t == "Bitfield")
            hr = fl_GetBitFieldEntries(kindArg, tag, names, values);
        else if (t == "ENUM" || (label && t == "SENUM"))
            hr = fl_GetEnumEntries(kindArg, tag, names, values);
        else
            throw GdxError(13, "Type mismatch");
        if (hr != 0) throw GdxError(hr, "");
        EntryValue r;
        // The loop does not stop at a match, so the last of several equal names wins, and an
        // unusable number in any of them fails the whole lookup.
        for (size_t k = 0; k < names.size() && k < values.size(); ++k)
            if (Lower(names[k]) == Lower(entry))
                r = EntryValue{entry, Int16(values[k], false), true};
        return r;
    } catch (const GdxError& e) {
        Ctx().gl_LastError = e.Number();
        return start;
    }
}

EntryValue cls_VIDevice::fl_GetEntryValue(const std::string& reference, std::int32_t kind) {
    return EntryOf(reference, kind, false);
}

EntryValue cls_VIDevice::fl_GetLabelEntryValue(const std::string& reference, std::int32_t kind) {
    return EntryOf(reference, kind, true);
}

}  // namespace gdx
