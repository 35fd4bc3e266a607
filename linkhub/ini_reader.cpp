#include "linkhub/ini_reader.h"

#include <algorithm>

#include "linkhub/linkhub_interfaces.h"
#include "platform/win/codepage.h"

namespace hv::linkhub {

std::u16string UpperAscii(std::u16string_view s) {
    std::u16string u(s);
    for (char16_t& c : u)
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    return u;
}

namespace {

std::u16string Text(const Bstr& b) {
    return std::u16string(b.View());
}

std::u16string Upper(std::u16string_view s) {
    return UpperAscii(s);
}

// Walks the entries of a section until visit answers true; reading failures end the walk.
template <class Visit>
HRESULT ForEachValue(ILIniTag* tag, Visit visit, bool* stopped) {
    *stopped = false;
    LONG count = 0;
    if (HRESULT hr = tag->get_ItemCount(&count); FAILED(hr)) return hr;
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<ILIniItem> item;
        const HRESULT hr = tag->GetItemByIndex(i, item.Put());
        if (FAILED(hr)) return hr;
        if (!item) return E_SM_ITEM_NOT_FOUND;
        Bstr value;
        if (HRESULT vr = item->get_Value(value.Put()); FAILED(vr)) return vr;
        if (visit(value.View())) {
            *stopped = true;
            return S_OK;
        }
    }
    return S_OK;
}

}  // namespace

ComPtr<ILIniDocument> DeviceIniReader::Doc() const {
    std::lock_guard guard(lock_);
    return doc_;
}

HRESULT DeviceIniReader::Load(const std::string& path) {
    Release();
    ComPtr<ILIniDocument> doc;
    HRESULT hr = CoCreateInstance(CLSID_LIniDocument, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_ILIniDocument, doc.PutVoid());
    if (FAILED(hr)) return hr;
    Bstr name{std::string_view(path)};
    hr = doc->Load(name.Get());
    // A document that failed to load is kept, as the lookups then answer from what was read.
    {
        std::lock_guard guard(lock_);
        doc_.Swap(doc);
    }
    DropIndex();
    return hr;
}

HRESULT DeviceIniReader::Release() {
    ComPtr<ILIniDocument> old;
    {
        std::lock_guard guard(lock_);
        old.Swap(doc_);
    }
    DropIndex();
    return S_OK;
}

void DeviceIniReader::DropIndex() const {
    std::lock_guard guard(index_lock_);
    index_.clear();
}

std::shared_ptr<const DeviceIniReader::SectionIndex> DeviceIniReader::IndexOf(
    std::u16string_view section, ILIniTag* tag, LONG count, bool rebuild) const {
    const std::u16string key = Upper(section);
    if (!rebuild) {
        std::lock_guard guard(index_lock_);
        const auto it = index_.find(key);
        if (it != index_.end() && it->second->count == count) return it->second;
    }
    auto index = std::make_shared<SectionIndex>();
    index->count = count;
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<ILIniItem> item;
        if (FAILED(tag->GetItemByIndex(i, item.Put())) || !item) continue;
        Bstr n, v;
        item->get_Name(n.Put());
        item->get_Value(v.Put());
        index->first.try_emplace(Upper(n.View()), i);
        std::string id;
        if (SUCCEEDED(EntryField(v.View(), 2, &id)))
            index->first.try_emplace(Upper(ToUtf16(id)), i);
    }
    std::lock_guard guard(index_lock_);
    index_[key] = index;
    return index;
}

HRESULT DeviceIniReader::Save(const std::string& path) const {
    ComPtr<ILIniDocument> doc = Doc();
    if (!doc) return E_SM_INIDOC_NOT_FOUND;
    Bstr name{std::string_view(path)};
    return doc->Save(name.Get());
}

HRESULT DeviceIniReader::Section(std::u16string_view section, ComPtr<ILIniTag>* tag) const {
    ComPtr<ILIniDocument> doc = Doc();
    if (!doc) return E_SM_INIDOC_NOT_FOUND;
    Bstr text{section};
    if (FAILED(doc->GetTagByName(text.Get(), tag->Put())) || !*tag) return E_SM_TAG_NOT_FOUND;
    return S_OK;
}

HRESULT DeviceIniReader::FindEntry(std::u16string_view section, std::u16string_view identifier,
                                   std::u16string* name, std::u16string* value) const {
    ComPtr<ILIniTag> tag;
    if (HRESULT hr = Section(section, &tag); FAILED(hr)) return hr;
    // An exact name or identifier wins over an entry that merely contains the text: the first
    // entry whose name or identifier it is, found through the section's index. The entry there
    // is checked, and an index that no longer fits the section is built again once.
    const std::u16string wanted = Upper(identifier);
    ComPtr<ILIniItem> item;
    LONG count = 0;
    tag->get_ItemCount(&count);
    for (int attempt = 0; attempt < 2 && !item; ++attempt) {
        const auto index = IndexOf(section, tag.Get(), count, attempt > 0);
        const auto at = index->first.find(wanted);
        if (at == index->first.end()) continue;
        ComPtr<ILIniItem> candidate;
        if (FAILED(tag->GetItemByIndex(at->second, candidate.Put())) || !candidate) continue;
        Bstr n, v;
        candidate->get_Name(n.Put());
        candidate->get_Value(v.Put());
        std::string id;
        const bool idMatches =
            SUCCEEDED(EntryField(v.View(), 2, &id)) && Upper(ToUtf16(id)) == wanted;
        if (Upper(n.View()) == wanted || idMatches) item = candidate;
    }
    Bstr key{identifier};
    if (!item && (FAILED(tag->GetItemByKey(key.Get(), item.Put())) || !item))
        return E_SM_IDENTIFIER_NOT_FOUND;
    Bstr n, v;
    if (HRESULT hr = item->get_Name(n.Put()); FAILED(hr)) return hr;
    if (HRESULT hr = item->get_Value(v.Put()); FAILED(hr)) return hr;
    if (name) *name = Text(n);
    if (value) *value = Text(v);
    return S_OK;
}

HRESULT DeviceIniReader::EntryField(std::u16string_view value, int n, std::string* field) {
    std::string text = FromUtf16(value.substr(0, 150));
    if (text.size() > 150) text.resize(150);
    if (n < 1) return E_SM_ITEM_NOT_FOUND;
    size_t start = 0;
    for (int commas = 1; commas < n; ++commas) {
        const size_t comma = text.find(',', start);
        if (comma == std::string::npos) return E_SM_ITEM_NOT_FOUND;
        start = comma + 1;
    }
    if (start >= text.size()) return E_SM_ITEM_NOT_FOUND;
    const size_t end = text.find(',', start);
    if (field) *field = text.substr(start, end == std::string::npos ? end : end - start);
    return S_OK;
}

HRESULT DeviceIniReader::EntryDataType(std::u16string_view section, std::u16string_view identifier,
                                       std::string* type) const {
    std::u16string value;
    if (HRESULT hr = FindEntry(section, identifier, nullptr, &value); FAILED(hr)) return hr;
    return EntryField(value, 4, type);
}

HRESULT DeviceIniReader::EntryUnit(std::u16string_view section, std::u16string_view identifier,
                                   std::string* unit) const {
    std::u16string value;
    if (HRESULT hr = FindEntry(section, identifier, nullptr, &value); FAILED(hr)) return hr;
    if (section == u"[HREG]") return EntryField(value, 8, unit);
    if (section == u"[IREG]") return EntryField(value, 5, unit);
    if (unit) unit->clear();
    return S_OK;
}

HRESULT DeviceIniReader::SectionEntries(std::u16string_view section,
                                        std::vector<std::u16string>* names,
                                        std::vector<std::u16string>* values) const {
    ComPtr<ILIniTag> tag;
    if (HRESULT hr = Section(section, &tag); FAILED(hr)) return hr;
    LONG count = 0;
    if (HRESULT hr = tag->get_ItemCount(&count); FAILED(hr)) return hr;
    std::vector<std::u16string> n, v;
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<ILIniItem> item;
        if (FAILED(tag->GetItemByIndex(i, item.Put())) || !item) return E_SM_ITEM_NOT_FOUND;
        Bstr name, value;
        if (HRESULT hr = item->get_Name(name.Put()); FAILED(hr)) return hr;
        if (HRESULT hr = item->get_Value(value.Put()); FAILED(hr)) return hr;
        n.push_back(Text(name));
        v.push_back(Text(value));
    }
    if (names) *names = std::move(n);
    if (values) *values = std::move(v);
    return S_OK;
}

HRESULT DeviceIniReader::RegisterKind(std::u16string_view identifier, LONG* kind) const {
    const std::u16string id = Upper(identifier);
    auto contains = [&](std::u16string_view value) {
        return Upper(value).find(id) != std::u16string::npos;
    };
    for (auto [section, answer] : {std::pair{u"[HREG]", 1L}, std::pair{u"[IREG]", 0L}}) {
        ComPtr<ILIniTag> tag;
        if (HRESULT hr = Section(section, &tag); FAILED(hr)) return hr;
        bool found = false;
        if (HRESULT hr = ForEachValue(tag.Get(), contains, &found); FAILED(hr)) return hr;
        if (found) {
            if (kind) *kind = answer;
            return S_OK;
        }
    }
    return E_SM_TAG_NOT_FOUND;
}

DeviceIniReader& LoadedDeviceDescription() {
    static DeviceIniReader* reader = new DeviceIniReader;
    return *reader;
}

}  // namespace hv::linkhub
