/*
 * Answers questions about a device's registers and features from its description, read through
 * DeviceIniReader. A lookup picks a section, then splits its entries into numbered fields. Holding
 * and input registers share the code, with a flag choosing the section and the field layout.
 * Nothing is kept between calls. The inner functions fill vectors of strings, and those whose
 * names begin with Out turn such vectors into SAFEARRAYs for COM callers. In the register sections
 * the last value is the entry count and not a register, so loops stop one short of the end.
 */
#include "linkhub/register_defs.h"

#include <cstdlib>

#include "linkhub/linkhub_interfaces.h"
#include "linkhub/texts.h"
#include "platform/com/comptr.h"
#include "platform/win/codepage.h"

namespace hv::linkhub {

namespace {

// Field n of an entry value as text; the reader's failure when the entry is too short.
HRESULT Field(std::u16string_view value, int n, std::u16string* out) {
    std::string f;
    // On failure *out keeps its old content.
    if (HRESULT hr = DeviceIniReader::EntryField(value, n, &f); FAILED(hr)) return hr;
    *out = ToUtf16(f);
    return S_OK;
}
// Hides the reason a field could not be read, so it suits optional fields only.
std::u16string FieldOr(std::u16string_view value, int n, std::u16string_view fallback) {
    std::u16string f;
    return SUCCEEDED(Field(value, n, &f)) ? f : std::u16string(fallback);
}

bool ContainsNoCase(std::u16string_view text, std::u16string_view part) {
    return UpperAscii(text).find(UpperAscii(part)) != std::u16string::npos;
}

// One defined row of a register entry.
HRESULT Row(std::u16string_view value, bool holding, RegisterRows* rows, size_t j) {
    // Holding entries carry default values in fields 5 to 7, which pushes their unit to field 8;
    // input entries have it in field 5. A failure can leave the row half filled, so callers build
    // into a local and drop it.
    if (HRESULT hr = Field(value, 2, &rows->name[j]); FAILED(hr)) return hr;
    if (HRESULT hr = Field(value, 3, &rows->address[j]); FAILED(hr)) return hr;
    if (HRESULT hr = Field(value, holding ? 8 : 5, &rows->unit[j]); FAILED(hr)) return hr;
    return Field(value, 4, &rows->type[j]);
}

// Text that does not start with a number gives 0, and anything after the digits is ignored.
long Number(std::u16string_view text) {
    return std::strtol(FromUtf16(text).c_str(), nullptr, 10);
}

}  // namespace

std::u16string RegisterSection(bool holding) {
    return holding ? u"[HREG]" : u"[IREG]";
}

// A holding register "AB-1" with kind "_ENUM:" gives "[HREG_ENUM:AB-1]".
std::u16string RegisterSubSection(bool holding, std::u16string_view kind,
                                  std::u16string_view identifier) {
    return std::u16string(holding ? u"[HREG" : u"[IREG") + std::u16string(kind) +
           std::u16string(identifier) + u"]";
}

// Finds the first register of the group and takes the run that follows it, so a group's registers
// must stand together in the section.
HRESULT RegistersByTag(const DeviceIniReader& r, bool holding, std::u16string_view group,
                       RegisterRows* rows) {
    std::vector<std::u16string> values;
    if (HRESULT hr = r.SectionEntries(RegisterSection(holding), nullptr, &values); FAILED(hr))
        return hr;
    const size_t n = values.size();
    // The hyphen keeps group "AB" from matching "ABC-1".
    const std::u16string prefix = UpperAscii(std::u16string(group) + u"-");
    size_t first = n;
    // Written as k + 1 < n because n - 1 would wrap round for an empty list. first == n means not
    // found yet.
    for (size_t k = 0; k + 1 < n && first == n; ++k) {
        std::u16string id;
        if (HRESULT hr = Field(values[k], 2, &id); FAILED(hr)) return hr;
        if (UpperAscii(id).starts_with(prefix)) first = k;
    }
    // An unknown group is not an error: the result is S_OK and *rows is left untouched.
    if (first == n) return S_OK;
    RegisterRows out;
    // Sized for the whole section, so rows past the end of the run stay blank in the result.
    out.Resize(n);
    for (size_t k = first, j = 0; k + 1 < n; ++k, ++j) {
        std::u16string id;
        if (HRESULT hr = Field(values[k], 2, &id); FAILED(hr)) return hr;
        // The run goes on while the tag contains the prefix anywhere, a looser test than the one
        // that found its start: after "AB-1", "XAB-2" still belongs to it.
        if (!ContainsNoCase(id, prefix)) break;
        if (HRESULT hr = Row(values[k], holding, &out, j); FAILED(hr)) return hr;
    }
    *rows = std::move(out);
    return S_OK;
}

HRESULT RegistersByAddress(const DeviceIniReader& r, bool holding, std::u16string_view start,
                           LONG count, RegisterRows* rows) {
    std::vector<std::u16string> values;
    if (HRESULT hr = r.SectionEntries(RegisterSection(holding), nullptr, &values); FAILED(hr))
        return hr;
    const size_t n = values.size();
    for (size_t k = 0; k + 1 < n; ++k) {
        std::u16string address;
        if (HRESULT hr = Field(values[k], 3, &address); FAILED(hr)) return hr;
        // Addresses are compared as text, so "0100" does not find "100". From the match on,
        // entries are taken in section order, whether or not their addresses follow each other.
        if (address != start) continue;
        RegisterRows out;
        // The result has exactly count rows, none for a zero or negative count. If the section
        // ends sooner, the remaining rows stay blank.
        out.Resize(count > 0 ? size_t(count) : 0);
        for (size_t j = 0; j < out.name.size() && k + j + 1 < n; ++j)
            if (HRESULT hr = Row(values[k + j], holding, &out, j); FAILED(hr)) return hr;
        *rows = std::move(out);
        return S_OK;
    }
    // No register at this address: success, with *rows untouched.
    return S_OK;
}

// Walks upward through the addresses and fills gaps with "Undefined" rows. With 100, 102 and 106
// defined, start 100 and count 4 give 100, 102, an undefined 104, and 106. Entries must be in
// ascending address order: pending does not move past one at or below cur, and the later ones
// would then come out as undefined.
HRESULT RegistersIncludingUndefined(const DeviceIniReader& r, bool holding,
                                    std::u16string_view start, LONG count, RegisterRows* rows) {
    std::vector<std::u16string> values;
    if (HRESULT hr = r.SectionEntries(RegisterSection(holding), nullptr, &values); FAILED(hr))
        return hr;
    if (!values.empty()) values.pop_back();  // the entry count
    std::vector<long> addresses;
    for (const std::u16string& v : values) {
        std::u16string a;
        if (HRESULT hr = Field(v, 3, &a); FAILED(hr)) return hr;
        addresses.push_back(Number(a));
    }
    const size_t wanted = count > 0 ? size_t(count) : 0;
    RegisterRows out;
    out.Resize(wanted);
    size_t emitted = 0;
    auto undefined = [&](long x) {
        out.name[emitted] = u"Undefined";
        out.address[emitted] = ToUtf16(std::to_string(x));
        out.unit[emitted] = u"na";
        out.type[emitted] = u"na";
        ++emitted;
    };
    long cur = Number(start);
    size_t pending = values.size();
    size_t found = values.size();
    for (size_t k = 0; k < values.size(); ++k) {
        std::u16string a;
        // The result needs no check, since the same field was read successfully in the loop above.
        Field(values[k], 3, &a);
        if (a == start) {
            found = k;
            break;
        }
    }
    if (wanted > 0) {
        if (found < values.size()) {
            if (HRESULT hr = Row(values[found], holding, &out, emitted++); FAILED(hr)) return hr;
            pending = found + 1;
        } else {
            // An undefined start gets a filler row only when it is even. From an undefined 101 the
            // walk emits nothing here and goes on to 102.
            if (cur % 2 == 0 && cur <= 65535) undefined(cur);
            pending = 0;
            while (pending < values.size() && addresses[pending] <= cur) ++pending;
        }
    }
    while (emitted < wanted) {
        // Undefined rows fall on even addresses: an odd address steps by 1 to the next even one,
        // an even address by 2. A defined register within the step takes precedence, so from 100 a
        // defined 101 comes next, then 102.
        const long step = (cur % 2 != 0) ? 1 : 2;
        const bool next =
            pending < values.size() && addresses[pending] > cur && addresses[pending] <= cur + step;
        const long address = next ? addresses[pending] : cur + step;
        // Addresses end at 65535, the largest 16-bit value. Rows not reached by then stay blank,
        // and the result keeps its requested size.
        if (address > 65535) break;
        if (next) {
            if (HRESULT hr = Row(values[pending], holding, &out, emitted++); FAILED(hr)) return hr;
            ++pending;
        } else {
            undefined(address);
        }
        cur = address;
    }
    *rows = std::move(out);
    return S_OK;
}

HRESULT DefaultValues(const DeviceIniReader& r, bool holding, std::u16string_view tag,
                      std::vector<std::u16string>* values) {
    std::u16string value;
    if (HRESULT hr = r.FindEntry(RegisterSection(holding), tag, nullptr, &value); FAILED(hr))
        return hr;
    // Both branches give four texts with the unit last, so callers can index them alike. Input
    // entries have no default fields, so the text used for a missing one stands in all three
    // places.
    if (holding)
        *values = {FieldOr(value, 5, u"-999"), FieldOr(value, 6, u"-999"),
                   FieldOr(value, 7, u"-999"), FieldOr(value, 8, u"")};
    else
        *values = {u"-999", u"-999", u"-999", FieldOr(value, 5, u"")};
    return S_OK;
}

HRESULT EnumEntries(const DeviceIniReader& r, bool holding, std::u16string_view tag,
                    std::vector<std::u16string>* texts, std::vector<std::u16string>* values) {
    std::vector<std::u16string> entries;
    if (HRESULT hr =
            r.SectionEntries(RegisterSubSection(holding, u"_ENUM:", tag), nullptr, &entries);
        FAILED(hr))
        return hr;
    // Both lists keep the full entry count although reserved entries are skipped: five entries
    // with two reserved give three filled places and two blank ones at the end.
    std::vector<std::u16string> t(entries.size()), v(entries.size());
    size_t j = 0;
    for (const std::u16string& e : entries) {
        const std::u16string text = FieldOr(e, 1, u"");
        if (text.find(u"Reserved") != std::u16string::npos) continue;
        t[j] = text;
        v[j] = FieldOr(e, 2, u"");
        ++j;
    }
    *texts = std::move(t);
    *values = std::move(v);
    return S_OK;
}

HRESULT BitFieldEntries(const DeviceIniReader& r, bool holding, std::u16string_view tag,
                        std::vector<std::u16string>* texts, std::vector<std::u16string>* bits) {
    std::vector<std::u16string> entries;
    // The "_SBT:" section is tried only when "_Bitfield:" cannot be read, and if both fail the
    // second failure is returned.
    if (FAILED(
            r.SectionEntries(RegisterSubSection(holding, u"_Bitfield:", tag), nullptr, &entries)))
        if (HRESULT hr =
                r.SectionEntries(RegisterSubSection(holding, u"_SBT:", tag), nullptr, &entries);
            FAILED(hr))
            return hr;
    // Cleared only after a section was read, so a failure leaves the caller's lists alone.
    // Reserved entries are kept here, unlike in EnumEntries.
    texts->clear();
    bits->clear();
    for (const std::u16string& e : entries) {
        texts->push_back(FieldOr(e, 1, u""));
        bits->push_back(FieldOr(e, 2, u""));
    }
    return S_OK;
}

bool IdentifierDefined(const DeviceIniReader& r, bool holding, std::u16string_view tag) {
    std::u16string value, id;
    if (FAILED(r.FindEntry(RegisterSection(holding), tag, nullptr, &value))) return false;
    if (FAILED(Field(value, 2, &id))) return false;
    // Finding an entry is not enough: its tag field must equal the whole tag, ignoring ASCII case.
    return UpperAscii(id) == UpperAscii(tag);
}

// Null outputs are passed because only the existence of the entry matters. "_SBT:" sections are
// not searched.
bool EnumOrBitFieldEntry(const DeviceIniReader& r, bool holding, std::u16string_view main,
                         std::u16string_view sub) {
    for (std::u16string_view kind : {u"_ENUM:", u"_Bitfield:"})
        if (SUCCEEDED(r.FindEntry(RegisterSubSection(holding, kind, main), sub, nullptr, nullptr)))
            return true;
    return false;
}

HRESULT RegisterPrefixes(const DeviceIniReader& r, bool holding,
                         std::vector<std::u16string>* prefixes) {
    std::vector<std::u16string> values;
    if (HRESULT hr = r.SectionEntries(RegisterSection(holding), nullptr, &values); FAILED(hr))
        return hr;
    std::vector<std::u16string> out;
    std::u16string before;
    for (size_t k = 0; k + 1 < values.size(); ++k) {
        std::u16string id;
        if (HRESULT hr = Field(values[k], 2, &id); FAILED(hr)) return hr;
        // A tag without a hyphen is its own prefix, since substr then takes the whole text.
        std::u16string prefix = id.substr(0, id.find(u'-'));
        // Compared with the previous prefix only, so a group that appears in two places is listed
        // twice: AB-1, AB-2, CD-1, AB-3 give AB, CD, AB. The k == 0 test keeps an empty first
        // prefix, which would equal the initial before.
        if (k == 0 || UpperAscii(prefix) != UpperAscii(before)) out.push_back(prefix);
        before = std::move(prefix);
    }
    *prefixes = std::move(out);
    return S_OK;
}

HRESULT OutStrings(const std::vector<std::u16string>& texts, SAFEARRAY** out) {
    if (!out) return E_POINTER;
    SafeArray a(VT_BSTR, ULONG(texts.size()));
    if (!a) return E_SM_OUT_OF_MEMORY;
    for (LONG k = 0; k < LONG(texts.size()); ++k)
        if (FAILED(a.SetElement(k, Bstr{std::u16string_view(texts[size_t(k)])})))
            return E_SM_OUT_OF_MEMORY;
    // The caller's old array is destroyed only once the new one is complete, so a failure leaves
    // it intact. *out must therefore be null or a valid array on entry.
    if (*out) SafeArrayDestroy(*out);
    *out = a.Detach();
    return S_OK;
}

bool FeatureSupported(const DeviceIniReader& r, std::u16string_view feature) {
    std::u16string value;
    if (FAILED(FeatureValue(r, feature, &value))) return false;
    // The comparison is exact, case included, and a feature that cannot be read counts as
    // unsupported.
    return value == (feature == u"Spectra" ? u"Normal" : u"True");
}

HRESULT FeatureValue(const DeviceIniReader& r, std::u16string_view feature, std::u16string* value) {
    return r.FindEntry(u"[Device_Features]", feature, nullptr, value);
}

HRESULT DeviceCommand(const DeviceIniReader& r, std::u16string_view command,
                      std::vector<std::u16string>* data, std::vector<std::u16string>* types) {
    std::u16string value;
    if (HRESULT hr = r.FindEntry(u"[Device_Capabilities]", command, nullptr, &value); FAILED(hr))
        return hr;
    data->assign(3, u"");
    types->assign(3, u"");
    // Data and type alternate from field 2 on: data in 2, 4 and 6, types in 3, 5 and 7. All six
    // must be present; a failure part way leaves the earlier ones filled.
    for (int k = 0; k < 3; ++k) {
        if (HRESULT hr = Field(value, 2 + 2 * k, &(*data)[size_t(k)]); FAILED(hr)) return hr;
        std::u16string& type = (*types)[size_t(k)];
        if (HRESULT hr = Field(value, 3 + 2 * k, &type); FAILED(hr)) return hr;
        // Only the third type is normalised, by its first letter, so "D" and "DW" both become
        // "DWORD".
        if (k == 2 && type.starts_with(u"D")) type = u"DWORD";
        if (k == 2 && type.starts_with(u"F")) type = u"FLOAT";
    }
    return S_OK;
}

HRESULT OutputSourceUnit(const DeviceIniReader& r, std::u16string_view source,
                         std::u16string* unit) {
    std::u16string value;
    if (HRESULT hr = r.FindEntry(u"[OUTPUT_SOURCE_UNITS]", source, nullptr, &value); FAILED(hr))
        return hr;
    return Field(value, 2, unit);
}

std::string DevicePropertiesReport(std::u16string_view type,
                                   const std::vector<std::u16string>& names,
                                   const std::vector<std::u16string>& values) {
    const std::u16string t(type);
    // A type code not listed here is printed as it stands.
    const std::u16string model = t == u"KLT"   ? u"Kelt"
                                 : t == u"VRN" ? u"Vorn"
                                 : t == u"BSK" ? u"Brask"
                                               : t;
    auto ansi = [](std::u16string_view s) {
        std::string a = FromUtf16(s);
        // Caps each piece at 500 bytes after conversion, not the report as a whole.
        if (a.size() > 500) a.resize(500);
        return a;
    };
    std::string text = "Device Properties Report\r\n\r\n" + ansi(model) + " Summary\r\n\r\n";
    // The names decide the number of lines: a name without a value ends at its equals sign, and
    // surplus values are dropped.
    for (size_t k = 0; k < names.size(); ++k)
        text += "\r\n" + ansi(names[k]) + "=" + (k < values.size() ? ansi(values[k]) : "");
    return text;
}

HRESULT OutDefaultValues(const DeviceIniReader& r, LONG regType, BSTR tag, SAFEARRAY** values) {
    std::vector<std::u16string> texts;
    // Any nonzero regType means holding registers, as in the two functions below.
    if (HRESULT hr = DefaultValues(r, regType != 0, TextOf(tag), &texts); FAILED(hr)) return hr;
    return OutStrings(texts, values);
}

HRESULT OutEnumEntries(const DeviceIniReader& r, LONG regType, BSTR tag, SAFEARRAY** texts,
                       SAFEARRAY** values) {
    std::vector<std::u16string> t, v;
    if (HRESULT hr = EnumEntries(r, regType != 0, TextOf(tag), &t, &v); FAILED(hr)) return hr;
    // The texts are handed out before the values are built, so if the second call fails the caller
    // holds new texts beside its old values.
    if (HRESULT hr = OutStrings(t, texts); FAILED(hr)) return hr;
    return OutStrings(v, values);
}

HRESULT OutBitFieldEntries(const DeviceIniReader& r, LONG regType, BSTR tag, SAFEARRAY** texts,
                           SAFEARRAY** bits) {
    std::vector<std::u16string> t, b;
    // Both lists are read before either output is touched, so a tag with no bit field section
    // leaves the caller's arrays as they were.
    if (HRESULT hr = BitFieldEntries(r, regType != 0, TextOf(tag), &t, &b); FAILED(hr)) return hr;
    if (HRESULT hr = OutStrings(t, texts); FAILED(hr)) return hr;
    return OutStrings(b, bits);
}

}  // namespace hv::linkhub
