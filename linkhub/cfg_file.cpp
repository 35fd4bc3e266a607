#include "linkhub/cfg_file.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "linkhub/ini_reader.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/upload_check.h"
#include "platform/win/codepage.h"
#include "platform/win/paths.h"

namespace hv::linkhub {

namespace {

std::u16string TextOf(const Bstr& b) {
    return std::u16string(b.View());
}

}  // namespace

HRESULT IniFile::NewDocument(std::initializer_list<std::u16string_view> sections) {
    doc_ = nullptr;
    ComPtr<ILIniDocument> doc;
    if (HRESULT hr = CoCreateInstance(CLSID_LIniDocument, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_ILIniDocument, doc.PutVoid());
        FAILED(hr))
        return hr;
    for (std::u16string_view s : sections) {
        Bstr text{s};
        if (HRESULT hr = doc->AddTag2(text.Get()); FAILED(hr)) return hr;
    }
    doc_ = std::move(doc);
    return S_OK;
}

HRESULT IniFile::Open(const std::string& path) {
    if (HRESULT hr = NewDocument({}); FAILED(hr)) return hr;
    Bstr name{std::string_view(path)};
    const HRESULT hr = doc_->Load(name.Get());
    if (FAILED(hr)) doc_ = nullptr;
    return hr;
}

HRESULT IniFile::Save(const std::string& path) const {
    if (!doc_) return E_SM_INIDOC_NOT_FOUND;
    Bstr name{std::string_view(path)};
    return doc_->Save(name.Get());
}

HRESULT IniFile::Section(std::u16string_view section, ComPtr<ILIniTag>* tag) const {
    if (!doc_) return E_SM_INIDOC_NOT_FOUND;
    Bstr text{section};
    if (FAILED(doc_->GetTagByName(text.Get(), tag->Put())) || !*tag) return E_SM_TAG_NOT_FOUND;
    return S_OK;
}

HRESULT IniFile::Get(std::u16string_view section, std::u16string_view key,
                     std::u16string* value) const {
    ComPtr<ILIniTag> tag;
    if (HRESULT hr = Section(section, &tag); FAILED(hr)) return hr;
    Bstr name{key};
    ComPtr<ILIniItem> item;
    if (FAILED(tag->GetItemByName(name.Get(), item.Put())) || !item) return E_SM_ITEM_NOT_FOUND;
    Bstr v;
    if (FAILED(item->get_Value(v.Put()))) {
        if (value) value->clear();  // a line without a value
        return S_OK;
    }
    if (value) *value = TextOf(v);
    return S_OK;
}

HRESULT IniFile::Add(std::u16string_view section, std::u16string_view key,
                     std::u16string_view value) {
    ComPtr<ILIniTag> tag;
    if (HRESULT hr = Section(section, &tag); FAILED(hr)) return hr;
    Bstr name{key}, text{value};
    return tag->AddItem2(name.Get(), text.Get());
}

HRESULT IniFile::Set(std::u16string_view section, std::u16string_view key,
                     std::u16string_view value) {
    ComPtr<ILIniTag> tag;
    if (HRESULT hr = Section(section, &tag); FAILED(hr)) return hr;
    Bstr name{key}, text{value};
    ComPtr<ILIniItem> item;
    if (FAILED(tag->GetItemByName(name.Get(), item.Put())) || !item) return E_SM_ITEM_NOT_FOUND;
    return item->put_Value(text.Get());
}

HRESULT IniFile::Put(std::u16string_view section, std::u16string_view key,
                     std::u16string_view value) {
    ComPtr<ILIniTag> tag;
    if (HRESULT hr = Section(section, &tag); FAILED(hr)) return hr;
    Bstr name{key}, text{value};
    ComPtr<ILIniItem> old;
    if (SUCCEEDED(tag->GetItemByName(name.Get(), old.Put())) && old)
        tag->RemoveItemByName(name.Get());
    return tag->AddItem2(name.Get(), text.Get());
}

HRESULT IniFile::List(std::u16string_view section, Entries* entries) const {
    ComPtr<ILIniTag> tag;
    if (HRESULT hr = Section(section, &tag); FAILED(hr)) return hr;
    LONG count = 0;
    if (HRESULT hr = tag->get_ItemCount(&count); FAILED(hr)) return hr;
    Entries out;
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<ILIniItem> item;
        if (FAILED(tag->GetItemByIndex(i, item.Put())) || !item) return E_SM_ITEM_NOT_FOUND;
        Bstr n, v;
        if (HRESULT hr = item->get_Name(n.Put()); FAILED(hr)) return hr;
        item->get_Value(v.Put());  // a line without a value reads as empty
        out.names.push_back(TextOf(n));
        out.values.push_back(TextOf(v));
    }
    *entries = std::move(out);
    return S_OK;
}

HRESULT IniFile::Clear(std::u16string_view section) {
    ComPtr<ILIniTag> tag;
    if (HRESULT hr = Section(section, &tag); FAILED(hr)) return hr;
    LONG count = 0;
    tag->get_ItemCount(&count);
    for (LONG i = count; i >= 1; --i)
        if (HRESULT hr = tag->RemoveItemByIndex(i); FAILED(hr)) return hr;
    return S_OK;
}

HRESULT IniFile::RemoveExact(std::u16string_view section, std::u16string_view key) {
    ComPtr<ILIniTag> tag;
    if (HRESULT hr = Section(section, &tag); FAILED(hr)) return hr;
    LONG count = 0;
    tag->get_ItemCount(&count);
    for (LONG i = count; i >= 1; --i) {
        ComPtr<ILIniItem> item;
        Bstr n;
        if (FAILED(tag->GetItemByIndex(i, item.Put())) || !item) continue;
        if (SUCCEEDED(item->get_Name(n.Put())) && n.View() == key) tag->RemoveItemByIndex(i);
    }
    return S_OK;
}

// ---- configuration file ----

HRESULT CCfgFile::Create(const std::string& path) {
    if (HRESULT hr = NewDocument({u"[INFO]", u"[OPTION]", u"[NEW]", u"[UPLOADED]"}); FAILED(hr))
        return hr;
    return Save(path);
}

HRESULT CCfgFile::IsNewOrUploaded(std::u16string_view key, bool* found) const {
    *found = SUCCEEDED(GetNew(key, nullptr)) || SUCCEEDED(GetUploaded(key, nullptr));
    return *found ? S_OK : E_SM_ITEM_NOT_FOUND;
}

HRESULT CCfgFile::MoveNewToUploaded() {
    Entries fresh;
    if (HRESULT hr = GetNewEntries(&fresh); FAILED(hr)) return hr;
    for (size_t k = 0; k < fresh.names.size(); ++k)
        if (HRESULT hr = SetUploaded(fresh.names[k], fresh.values[k]); FAILED(hr)) return hr;
    return ClearNew();
}

HRESULT CCfgFile::RemoveFromUploaded(const std::vector<std::u16string>& names) {
    for (const std::u16string& n : names)
        if (HRESULT hr = RemoveExact(u"[UPLOADED]", n); FAILED(hr)) return hr;
    return S_OK;
}

HRESULT CCfgFile::MergeUploadedFrom(const std::string& path) {
    CCfgFile other;
    if (HRESULT hr = other.Open(path); FAILED(hr)) return hr;
    Entries lines;
    if (HRESULT hr = other.GetUploadedEntries(&lines); FAILED(hr)) return hr;
    for (size_t k = 0; k < lines.names.size(); ++k) {
        if (HRESULT hr = RemoveExact(u"[UPLOADED]", lines.names[k]); FAILED(hr)) return hr;
        if (HRESULT hr = Add(u"[UPLOADED]", lines.names[k], lines.values[k]); FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT CCfgFile::ImportHregFromBackup(const std::string& path) {
    CCfgFile backup;
    if (HRESULT hr = backup.Open(path); FAILED(hr)) return hr;
    Entries lines;
    if (FAILED(backup.GetHregEntries(&lines))) return E_FAIL;
    const DeviceIniReader& description = LoadedDeviceDescription();
    for (size_t k = 0; k < lines.names.size(); ++k) {
        std::u16string entry;
        std::string flags;
        if (FAILED(description.FindEntry(u"[HREG]", lines.names[k], nullptr, &entry))) continue;
        if (FAILED(DeviceIniReader::EntryField(entry, 1, &flags))) continue;
        if (std::strtol(flags.c_str(), nullptr, 10) & 32) continue;
        std::string type;
        if (lines.values[k].empty() && SUCCEEDED(DeviceIniReader::EntryField(entry, 4, &type)) &&
            type == "HARTDATE")
            continue;
        if (HRESULT hr = Add(u"[UPLOADED]", lines.names[k], lines.values[k]); FAILED(hr)) return hr;
    }
    return S_OK;
}

namespace {

// The option defaults of a new file, by device family, in file order.
std::vector<std::pair<std::u16string_view, std::u16string_view>> OptionDefaults(
    std::u16string_view type) {
    const std::u16string t = UpperAscii(type);
    std::vector<std::pair<std::u16string_view, std::u16string_view>> o = {
        {u"Display", u"1"},
        {u"AO1", u"1"},
        {u"AO2", u"1"},
        {u"Temperature", t == u"KLT" ? u"0" : u"1"},
        {u"StrappingTable", u"1"},
        {u"EchoFixer", t == u"VRN" ? u"0" : u"1"},
    };
    if (t == u"KLT") {
        o.insert(o.end(),
                 {{u"DeviceModel", u"0"}, {u"HartRevision", u"5"}, {u"DiagnosticsSuite", u"0"}});
    } else if (t == u"VRN") {
        o.insert(o.end(), {{u"DeviceModel", u"1"},
                           {u"MMLiquidLevel", u"1"},
                           {u"MMSolidLevel", u"1"},
                           {u"MMSubmerged", u"1"},
                           {u"MMLvlAndInterface", u"1"},
                           {u"DiagnosticsSuite", u"0"},
                           {u"VaporCompensation", u"0"},
                           {u"SFFCompliant", u"0"},
                           {u"HighLevelSupervision", u"0"},
                           {u"HartRevision", u"5"},
                           {u"QTCompliant", u"0"}});
    } else if (t == u"BSK" || t == u"YSL") {
        o.push_back({u"Wireless", u"0"});
    }
    return o;
}

}  // namespace

HRESULT CCfgFile::WriteIdentity(const std::string& path, const Identity& id) {
    CCfgFile file;
    // Only a missing file is made anew: one that does not load stays as it is.
    const bool existed = std::filesystem::exists(ResolvePathNoCase(path));
    if (existed)
        if (HRESULT hr = file.Open(path); FAILED(hr)) return hr;
    const std::u16string unit = ToUtf16(std::to_string(id.unitId));
    const std::pair<std::u16string_view, std::u16string_view> info[] = {
        {u"Protocol", id.protocol},
        {u"Address", id.address},
        {u"DeviceTag", id.tag},
        {u"DeviceType", id.type},
        {u"Version", id.version},
        {u"SensorBusConnection", id.sensorBus ? u"1" : u"0"},
        {u"UnitID", existed || id.unitId != 0 ? std::u16string_view(unit) : u""},
    };
    if (existed) {
        for (const auto& [key, value] : info) file.SetInfo(key, value);  // existing keys only
        return file.Save(path);
    }
    if (HRESULT hr = file.Create(path); FAILED(hr)) return hr;
    for (const auto& [key, value] : info)
        if (HRESULT hr = file.AddInfo(key, value); FAILED(hr)) return hr;
    for (const auto& [key, value] : OptionDefaults(id.type))
        if (HRESULT hr = file.AddOption(key, value); FAILED(hr)) return hr;
    return file.Save(path);
}

// ---- backup file ----

HRESULT CBakFile::CreateFromConfig(const std::string& backupPath, const std::string& configPath) {
    if (HRESULT hr = NewFromConfig(configPath); FAILED(hr)) return hr;
    return Save(backupPath);
}

HRESULT CBakFile::NewFromConfig(const std::string& configPath) {
    CCfgFile config;
    if (HRESULT hr = config.Open(configPath); FAILED(hr)) return hr;
    Entries info;
    if (HRESULT hr = config.List(u"[INFO]", &info); FAILED(hr)) return hr;
    config.Close();
    if (HRESULT hr = NewDocument({u"[INFO]", u"[HREG]", u"[IREG]", u"[ATC]"}); FAILED(hr))
        return hr;
    for (size_t k = 0; k < info.names.size(); ++k)
        if (HRESULT hr = Add(u"[INFO]", info.names[k], info.values[k]); FAILED(hr)) return hr;
    return S_OK;
}

HRESULT CBakFile::MarkComplete() {
    if (!IsOpen()) return E_FAIL;
    Bstr section{kBackupEndSection};
    if (HRESULT hr = doc_->AddTag2(section.Get()); FAILED(hr)) return hr;
    return Put(kBackupEndSection, kBackupEndKey, u"1");
}

HRESULT CBakFile::GetAtcEntries(Entries* e) const {
    if (!IsOpen()) return E_FAIL;
    const HRESULT hr = List(u"[ATC]", e);
    if (hr == E_SM_TAG_NOT_FOUND) {
        *e = {};
        return S_OK;
    }
    return hr;
}

std::u16string TimeStampText(int year, int month, int day, int hour, int minute, int second) {
    char text[64];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                  second);
    return ToUtf16(text);
}

}  // namespace hv::linkhub
