// Small queries and edits of a device's configuration file and of backup files.
#include <filesystem>
#include <system_error>

#include "linkhub/cfg_file.h"
#include "linkhub/device_work.h"
#include "linkhub/ini_reader.h"
#include "linkhub/register_defs.h"
#include "linkhub/texts.h"
#include "linkhub/value_conv.h"
#include "platform/win/codepage.h"
#include "platform/win/paths.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

namespace {

// The two arrays run in parallel: the value at an index belongs to the name at that index.
HRESULT OutPair(const Entries& e, SAFEARRAY** names, SAFEARRAY** values) {
    if (HRESULT hr = OutStrings(e.names, names); FAILED(hr)) return hr;
    return OutStrings(e.values, values);
}

// "%f" of a text as a 32-bit float rounded to the decimals.
std::u16string RoundedText(std::u16string_view text, int decimals) {
    // The text goes through a 32-bit float, is rounded, then widened to a double and printed, so
    // texts that differ only in spelling come out alike: 1.5 and 1.50 give the same result. If
    // rounding or widening fails, the text comes back unchanged.
    Variant value = TextToVariant(text, VT_R4);
    Variant rounded;
    if (FAILED(VarRound(value.Get(), decimals, rounded.Put())) || FAILED(rounded.ChangeType(VT_R8)))
        return std::u16string(text);
    return ToUtf16(Fixed6(rounded->dblVal));
}

}  // namespace

// Sets 1 as soon as there is at least one new entry, else 0. On failure hasNew is left as the
// caller had it.
HRESULT CfgCheckNew(const std::string& path, LONG* hasNew) {
    if (!hasNew) return E_POINTER;
    CCfgFile cfg;
    if (HRESULT hr = cfg.Open(path); FAILED(hr)) return hr;
    Entries fresh;
    if (HRESULT hr = cfg.GetNewEntries(&fresh); FAILED(hr)) return hr;
    *hasNew = fresh.names.empty() ? 0 : 1;
    return S_OK;
}

// The entries are cleared in the opened object first; the file changes only with the final Save,
// so a failed clear writes nothing.
HRESULT CfgClearNew(const std::string& path) {
    CCfgFile cfg;
    if (HRESULT hr = cfg.Open(path); FAILED(hr)) return hr;
    if (HRESULT hr = cfg.ClearNew(); FAILED(hr)) return hr;
    return cfg.Save(path);
}

HRESULT CfgProperty(const std::string& path, std::u16string_view name, BSTR* value) {
    if (!value) return E_POINTER;
    *value = nullptr;
    CCfgFile cfg;
    if (HRESULT hr = cfg.Open(path); FAILED(hr)) return hr;
    std::u16string text;
    // Whatever the reason GetInfo fails, the caller sees item not found, and value stays null from
    // the reset above.
    if (FAILED(cfg.GetInfo(name, &text))) return E_SM_ITEM_NOT_FOUND;
    return OutText(text, value);
}

HRESULT CfgOptions(const std::string& path, SAFEARRAY** names, SAFEARRAY** values) {
    if (!names || !values) return E_POINTER;
    CCfgFile cfg;
    if (HRESULT hr = cfg.Open(path); FAILED(hr)) return hr;
    Entries options;
    if (HRESULT hr = cfg.GetOptionEntries(&options); FAILED(hr)) return hr;
    return OutPair(options, names, values);
}

// As in CfgClearNew, a refused option returns before Save and the file keeps its contents.
HRESULT CfgSetOption(const std::string& path, std::u16string_view name, std::u16string_view value) {
    CCfgFile cfg;
    if (HRESULT hr = cfg.Open(path); FAILED(hr)) return hr;
    if (HRESULT hr = cfg.SetOption(name, value); FAILED(hr)) return hr;
    return cfg.Save(path);
}

// Gives one text per tag, in the order of tags. A tag without a value does not fail the call: its
// element carries an error name as text, so callers must look at each element.
HRESULT CfgStoredValues(const std::string& path, const std::vector<std::u16string>& tags,
                        SAFEARRAY** values) {
    if (!values) return E_POINTER;
    CCfgFile cfg;
    if (HRESULT hr = cfg.Open(path); FAILED(hr)) return hr;
    SafeArray out(VT_VARIANT, ULONG(tags.size()));
    if (!out) return E_SM_OUT_OF_MEMORY;
    for (LONG k = 0; k < LONG(tags.size()); ++k) {
        const std::u16string& tag = tags[size_t(k)];
        bool found = false;
        cfg.IsNewOrUploaded(tag, &found);
        // A new value takes precedence; the uploaded one is asked for only when GetNew fails.
        std::u16string text;
        if (!found)
            text = u"E_SM_DEVICE_TAG_NOT_FOUND";
        else if (FAILED(cfg.GetNew(tag, &text)) && FAILED(cfg.GetUploaded(tag, &text)))
            text = u"E_SM_DATA_NOT_AVAILABALE";
        Variant v{std::u16string_view(text)};
        // SafeArrayPutElement stores a copy, so v may release its own string at the end of each
        // round.
        SafeArrayPutElement(out.Get(), &k, v.Get());
    }
    // The caller's earlier array is released only once the new one is filled, so values must hold
    // null or a valid array on entry.
    if (*values) SafeArrayDestroy(*values);
    *values = out.Detach();
    return S_OK;
}

HRESULT RenameCfg(const std::string& path, std::u16string_view oldTag, std::u16string_view newTag) {
    namespace fs = std::filesystem;
    const fs::path from = ResolvePathNoCase(path);
    // The tag must match the file's stem exactly, including case, even though the path itself is
    // resolved without regard to case.
    if (from.stem().string() != FromUtf16(oldTag) || newTag.empty()) return E_SM_FILE_RENAME_FAILED;
    const fs::path to = from.parent_path() / (FromUtf16(newTag) + ".cfg");
    std::error_code ec;
    // Another device's file of that tag is never replaced.
    if (to != from && fs::exists(to, ec)) return E_SM_FILE_ALREADY_EXIST;
    // A rename replaces an existing target, which is why the check has to come first. A new tag
    // equal to the old one passes that check and leaves the file as it is.
    fs::rename(from, to, ec);
    return ec ? E_SM_FILE_RENAME_FAILED : S_OK;
}

HRESULT BackupInformation(const std::string& path, SAFEARRAY** names, SAFEARRAY** values) {
    if (!names || !values) return E_POINTER;
    CBakFile bak;
    if (HRESULT hr = bak.Open(path); FAILED(hr)) return hr;
    Entries info;
    if (HRESULT hr = bak.GetInfoEntries(&info); FAILED(hr)) return hr;
    return OutPair(info, names, values);
}

// Reports the registers whose saved value differs from the description's default, as five parallel
// arrays. Registers without a saved value are left out.
HRESULT CompareBackupWithDefaults(const DeviceIniReader& description, const std::string& path,
                                  SAFEARRAY** prefixes, SAFEARRAY** names, SAFEARRAY** values,
                                  SAFEARRAY** types, SAFEARRAY** units) {
    if (!prefixes || !names || !values || !types || !units) return E_POINTER;
    CBakFile bak;
    if (HRESULT hr = bak.Open(path); FAILED(hr)) return hr;
    std::vector<std::u16string> entryNames, entries;
    if (HRESULT hr = description.SectionEntries(u"[HREG]", &entryNames, &entries); FAILED(hr))
        return hr;
    std::vector<std::u16string> outPrefix, outName, outValue, outType, outUnit;
    for (size_t k = 0; k + 1 < entries.size(); ++k) {
        std::string id, def, type, unit;
        DeviceIniReader::EntryField(entries[k], 2, &id);
        DeviceIniReader::EntryField(entries[k], 5, &def);
        DeviceIniReader::EntryField(entries[k], 4, &type);
        DeviceIniReader::EntryField(entries[k], 8, &unit);
        const std::u16string identifier = ToUtf16(id);
        std::u16string saved;
        if (FAILED(bak.GetHreg(identifier, &saved))) continue;
        std::u16string defText = ToUtf16(def);
        std::string foundType;
        description.EntryDataType(u"[HREG]", identifier, &foundType);
        if (foundType == "FLOAT") {
            // Two places beyond the default's own absorb float noise. With 1 place for a default
            // of 1.5, both sides are rounded to 3: a saved 1.5001 counts as equal, 1.502 is
            // reported.
            const int decimals = int(DecimalPlaces(def)) + 2;
            defText = RoundedText(defText, decimals);
            saved = RoundedText(saved, decimals);
        }
        // Types other than FLOAT are compared as plain text, so 10 and 10.0 count as different.
        if (defText == saved) continue;
        // The prefix is the part before the first hyphen: AB-12 gives AB. Without a hyphen, find
        // returns npos and the whole identifier is used.
        outPrefix.push_back(identifier.substr(0, identifier.find(u'-')));
        outName.push_back(identifier);
        outValue.push_back(saved);
        outType.push_back(ToUtf16(type));
        outUnit.push_back(ToUtf16(unit));
    }
    if (HRESULT hr = OutStrings(outPrefix, prefixes); FAILED(hr)) return hr;
    if (HRESULT hr = OutStrings(outName, names); FAILED(hr)) return hr;
    if (HRESULT hr = OutStrings(outValue, values); FAILED(hr)) return hr;
    if (HRESULT hr = OutStrings(outType, types); FAILED(hr)) return hr;
    return OutStrings(outUnit, units);
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
