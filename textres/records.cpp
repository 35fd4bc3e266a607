#include "textres/records.h"

#include <strings.h>

#include <algorithm>

using hv::textres::Archive;
using hv::textres::ArchiveError;

namespace {

// The fixed-size character fields of table templates: what a zero-terminated buffer of
// max + 1 bytes keeps of a text.
std::string CutField(std::string_view s, std::size_t max) {
    s = s.substr(0, s.find('\0'));
    return std::string(s.substr(0, max));
}

bool EqualNoCase(const std::string& a, const char* b) {
    return ::strcasecmp(a.c_str(), b) == 0;
}

}  // namespace

// ---- base ----

void CKVRResource::Serialize(Archive& ar, int schema) {
    if (ar.IsStoring()) {
        ar.WriteByte(m_bType);
        ar.WriteWord(m_wId);
        ar.WriteString(m_sName);
        ar.WriteDword(m_dwLocalizable);
        return;
    }
    const BYTE type = ar.ReadByte();
    if (type != m_bType) throw ArchiveError("record body has another type");
    m_wId = ar.ReadWord();
    m_sName = ar.ReadString();
    if (schema >= 1) m_dwLocalizable = ar.ReadDword();
}

void CKVRResource::SerializeLocalDelta(Archive&, int) {}

// ---- string ----

void CKVRResString::Serialize(Archive& ar, int schema) {
    CKVRResource::Serialize(ar, schema);
    if (ar.IsStoring()) {
        ar.WriteString(m_sText);
        ar.WriteString(m_sText2);
    } else {
        m_sText = ar.ReadString();
        m_sText2 = ar.ReadString();
    }
}

void CKVRResString::SerializeLocalDelta(Archive& ar, int) {
    if (ar.IsStoring())
        ar.WriteString(m_sLocalText);
    else
        m_sLocalText = ar.ReadString();
}

// ---- bitmap ----

bool CKVRResBitmap::IsBmpImage(const std::vector<BYTE>& bmp) {
    // 14-byte file header with "BM", then an info header of at least 40 bytes.
    if (bmp.size() < 14 + 40 || bmp[0] != 'B' || bmp[1] != 'M') return false;
    const DWORD infoSize =
        DWORD(bmp[14]) | (DWORD(bmp[15]) << 8) | (DWORD(bmp[16]) << 16) | (DWORD(bmp[17]) << 24);
    return infoSize >= 40 && infoSize <= bmp.size() - 14;
}

bool CKVRResBitmap::SetImage(std::vector<BYTE> bmp) {
    if (!IsBmpImage(bmp)) return false;
    m_image = std::move(bmp);
    return true;
}

void CKVRResBitmap::Serialize(Archive& ar, int schema) {
    CKVRResource::Serialize(ar, schema);
    if (ar.IsStoring()) {
        ar.WriteDword(static_cast<DWORD>(m_image.size()));
        ar.Write(m_image.data(), m_image.size());
        return;
    }
    const DWORD n = ar.ReadDword();
    ar.CheckItems(n, 1);
    if (n == 0) {
        DeleteImage();
    } else {
        std::vector<BYTE> bmp(n);
        ar.Read(bmp.data(), n);
        if (!IsBmpImage(bmp)) throw ArchiveError("bitmap record holds no BMP image");
        m_image = std::move(bmp);
    }
    m_dwLocalizable = 0;
}

// ---- menu ----

void CKVRResMenu::Serialize(Archive& ar, int schema) {
    CKVRResource::Serialize(ar, schema);
    if (ar.IsStoring()) {
        ar.WriteWordCount(m_items.size());
        for (const auto& [key, item] : m_items) {
            ar.WriteString(key);
            ar.WriteDword(item.flag);
            if (item.flag == 0) ar.WriteString(item.message);
        }
        return;
    }
    const WORD n = ar.ReadWord();
    ar.CheckItems(n, 1 + 4);
    m_items.clear();
    for (WORD i = 0; i < n; ++i) {
        CKVRResMenuItem item;
        item.name = ar.ReadString();
        item.flag = ar.ReadDword();
        if (item.flag == 0) item.message = ar.ReadString();
        std::string key = item.name;
        m_items[std::move(key)] = std::move(item);
    }
}

void CKVRResMenu::SerializeLocalDelta(Archive& ar, int) {
    if (ar.IsStoring()) {
        ar.WriteWordCount(m_items.size());
        for (const auto& [key, item] : m_items) {
            ar.WriteString(key);
            ar.WriteString(item.localText);
            ar.WriteString(item.localMessage);
        }
        return;
    }
    const WORD n = ar.ReadWord();
    ar.CheckItems(n, 3);
    for (WORD i = 0; i < n; ++i) {
        const std::string key = ar.ReadString();
        std::string text = ar.ReadString();
        std::string message = ar.ReadString();
        const auto it = m_items.find(key);
        if (it == m_items.end()) continue;  // an item the menu does not have
        it->second.localText = std::move(text);
        it->second.localMessage = std::move(message);
    }
}

void CKVRResMenu::LocalizeMenu(IKVRMenu* menu) {
    Localize(menu, 0);
}

void CKVRResMenu::Localize(IKVRMenu* menu, int depth) {
    // A host menu that contains itself must not recurse without end.
    constexpr int kMaxDepth = 32;
    if (!menu || depth > kMaxDepth) return;
    const int count = menu->GetItemCount();
    for (int pos = 0; pos < count; ++pos) {
        std::string text = menu->GetItemText(pos);
        if (text.size() > 127) text.resize(127);
        IKVRMenu* sub = menu->GetSubMenu(pos);
        const UINT id = menu->GetItemId(pos);
        const auto it = m_items.find(text);
        if (it != m_items.end() && !it->second.localText.empty()) {
            menu->SetItemText(pos, it->second.localText);
            if (sub)
                Localize(sub, depth + 1);
            else
                m_messages[static_cast<WORD>(id)] = it->second.localMessage;
        } else if (sub) {
            Localize(sub, depth + 1);
        }
    }
}

BOOL CKVRResMenu::GetMessageString(UINT commandId, std::string& text) const {
    const auto it = m_messages.find(static_cast<WORD>(commandId));
    if (it == m_messages.end()) return FALSE;
    text = it->second;
    return TRUE;
}

// ---- form ----

void CKVRResHvwForm::Serialize(Archive& ar, int schema) {
    CKVRResource::Serialize(ar, schema);
    if (ar.IsStoring()) {
        for (const auto& t : m_sText) ar.WriteString(t);
        ar.WriteDword(m_dwKind);
        ar.WriteDword(static_cast<DWORD>(m_buff.size()));
        ar.Write(m_buff.data(), m_buff.size());
        return;
    }
    if (schema >= 4) {
        for (auto& t : m_sText) t = ar.ReadString();
    } else if (schema == 3) {
        m_sText[0] = ar.ReadString();
        m_sText[1] = ar.ReadString();
        const std::string s1 = ar.ReadString();
        ar.ReadString();
        ar.ReadString();
        if (s1.size() > 4) m_sText[2] = s1.substr(0, 3) + " = " + s1;
    }
    if (schema >= 8) m_dwKind = ar.ReadDword();
    const DWORD size = ar.ReadDword();
    ar.CheckItems(size, 1);
    std::vector<BYTE> buff(size);
    ar.Read(buff.data(), size);
    m_buff = std::move(buff);
}

void CKVRResHvwForm::SerializeLocalDelta(Archive& ar, int) {
    if (ar.IsStoring()) {
        ar.WriteCount(m_textList.size());
        for (const auto& t : m_textList) ar.WriteString(t);
        ar.WriteCount(m_rects.size());
        for (const auto& [name, r] : m_rects) {
            ar.WriteString(name);
            ar.WriteLong(r.left);
            ar.WriteLong(r.top);
            ar.WriteLong(r.right);
            ar.WriteLong(r.bottom);
        }
        return;
    }
    const DWORD nTexts = ar.ReadCount();
    ar.CheckItems(nTexts, 1);
    std::vector<std::string> texts;
    texts.reserve(nTexts);
    for (DWORD i = 0; i < nTexts; ++i) texts.push_back(ar.ReadString());
    const DWORD nRects = ar.ReadCount();
    ar.CheckItems(nRects, 1 + 16);
    std::map<std::string, Rect> rects;
    for (DWORD i = 0; i < nRects; ++i) {
        std::string name = ar.ReadString();
        Rect r;
        r.left = ar.ReadLong();
        r.top = ar.ReadLong();
        r.right = ar.ReadLong();
        r.bottom = ar.ReadLong();
        rects[std::move(name)] = r;
    }
    m_textList = std::move(texts);
    m_rects = std::move(rects);
}

// ---- data ----

void CKVRResData::Serialize(Archive& ar, int schema) {
    CKVRResource::Serialize(ar, schema);
    if (ar.IsStoring()) {
        ar.WriteString(m_sText);
        return;
    }
    m_sText = ar.ReadString();
    m_dwLocalizable = 0;
}

// ---- table template ----

void CTblVwTmpItem::SetName(std::string_view name) {
    m_name = CutField(name, kMaxName);
}

void CTblVwTmpItem::SetDescription(std::string_view d) {
    m_description = CutField(d, kMaxDescription);
}

void CTblVwTmpItem::AddField(std::string_view code, DWORD value) {
    fields.push_back({CutField(code, kMaxCode), value});
}

void CTblVwTmpItem::Serialize(Archive& ar, int schema) {
    if (ar.IsStoring()) {
        ar.WriteString(m_name);
        ar.WriteWord(a);
        ar.WriteWord(b);
        ar.WriteWord(c);
        ar.WriteString(m_description);
        ar.WriteWordCount(fields.size());
        for (const auto& f : fields) {
            ar.WriteString(f.code);
            ar.WriteDword(f.value);
        }
        return;
    }
    SetName(ar.ReadString());
    fields.clear();
    m_description.clear();
    c = 0;
    if (schema < 6) {
        ar.ReadWord();  // a value older files carry and nothing uses
        a = ar.ReadWord();
        b = 120;
        AddField("CV", 50104);
        return;
    }
    a = ar.ReadWord();
    b = schema >= 7 ? ar.ReadWord() : WORD(120);
    if (schema >= 10) c = ar.ReadWord();
    if (schema >= 11) SetDescription(ar.ReadString());
    const WORD n = ar.ReadWord();
    ar.CheckItems(n, 1 + 4);
    for (WORD i = 0; i < n; ++i) {
        std::string code = ar.ReadString();
        const DWORD value = ar.ReadDword();
        AddField(code, value);
    }
}

void CKVRResTblTemplate::Flush() {
    m_columns.clear();
    m_columns.shrink_to_fit();
    m_capacity = 0;
    m_sText[0].clear();
    m_sText[1].clear();
    const WORD reset[5] = {0, 120, 120, 400, 300};
    std::copy(std::begin(reset), std::end(reset), layout);
}

void CKVRResTblTemplate::Serialize(Archive& ar, int schema) {
    CKVRResource::Serialize(ar, schema);
    if (ar.IsStoring()) {
        ar.WriteString(m_sText[0]);
        ar.WriteString(m_sText[1]);
        for (WORD v : layout) ar.WriteWord(v);
        ar.WriteWordCount(m_columns.size());
        for (auto& col : m_columns) col.Serialize(ar, schema);
        return;
    }
    Flush();
    m_sText[0] = ar.ReadString();
    m_sText[1] = ar.ReadString();
    layout[0] = ar.ReadWord();
    if (schema >= 7)
        for (int i = 1; i < 5; ++i) layout[i] = ar.ReadWord();
    const WORD n = ar.ReadWord();
    ar.CheckItems(n, 1 + 4);  // the smallest column: an empty name and two WORDs
    std::vector<CTblVwTmpItem> cols(n);
    for (auto& col : cols) col.Serialize(ar, schema);
    m_columns = std::move(cols);
    m_capacity = n;
}

CTblVwTmpItem* CKVRResTblTemplate::GetAt(int index) {
    return index >= 0 && index < GetSize() ? &m_columns[index] : nullptr;
}

const CTblVwTmpItem* CKVRResTblTemplate::GetAt(int index) const {
    return index >= 0 && index < GetSize() ? &m_columns[index] : nullptr;
}

int CKVRResTblTemplate::Find(const char* name, const char* description) const {
    if (!name) return -1;
    for (int i = 0; i < GetSize(); ++i) {
        const auto& col = m_columns[i];
        if (!EqualNoCase(col.GetName(), name)) continue;
        if (description && !EqualNoCase(col.GetDescription(), description)) continue;
        return i;
    }
    return -1;
}

void CKVRResTblTemplate::Alloc(int capacity) {
    const std::size_t n = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
    if (m_columns.size() > n) m_columns.resize(n);
    m_columns.reserve(n);
    m_capacity = n;
}

CTblVwTmpItem* CKVRResTblTemplate::Add(const char* name, const char* description) {
    if (m_columns.size() >= m_capacity) {
        m_capacity += 20;
        m_columns.reserve(m_capacity);
    }
    CTblVwTmpItem& col = m_columns.emplace_back();
    col.SetName(name ? name : "");
    col.SetDescription(description ? description : "");
    col.a = 0;
    return &col;
}

void CKVRResTblTemplate::RemoveAt(int index) {
    if (index < 0 || index >= GetSize()) return;
    m_columns.erase(m_columns.begin() + index);
}

void CKVRResTblTemplate::Swap(int i, int j) {
    if (i < 0 || j < 0 || i >= GetSize() || j >= GetSize()) return;
    std::swap(m_columns[i], m_columns[j]);
}

// ---- factory ----

std::unique_ptr<CKVRResource> NewStcResource(DWORD type) {
    switch (type & 0xFF) {
        case KVR_RES_STRING:
            return std::make_unique<CKVRResString>();
        case KVR_RES_BITMAP:
            return std::make_unique<CKVRResBitmap>();
        case KVR_RES_MENU:
            return std::make_unique<CKVRResMenu>();
        case KVR_RES_HVWFORM:
            return std::make_unique<CKVRResHvwForm>();
        case KVR_RES_DATA:
            return std::make_unique<CKVRResData>();
        case KVR_RES_TBLTEMPLATE:
            return std::make_unique<CKVRResTblTemplate>();
        default:
            return nullptr;
    }
}
