// The record classes of resource files: one class per record type, each with its full
// serialisation (main file) and its localisation delta (language file).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "textres/archive.h"

// Record type codes.
inline constexpr BYTE KVR_RES_STRING = 1;
inline constexpr BYTE KVR_RES_BITMAP = 2;
inline constexpr BYTE KVR_RES_MENU = 3;
inline constexpr BYTE KVR_RES_HVWFORM = 4;
inline constexpr BYTE KVR_RES_DATA = 5;
inline constexpr BYTE KVR_RES_TBLTEMPLATE = 6;

// The base of all records. Serialize loads when the archive loads and stores when it stores;
// the schema steers loading only. Loading a record whose own type byte is not the class's
// raises ArchiveError.
class HV_TEXTRES_EXPORT CKVRResource {
public:
    virtual ~CKVRResource() = default;

    virtual void Serialize(hv::textres::Archive& ar, int schema);
    virtual void SerializeLocalDelta(hv::textres::Archive& ar, int schema);

    // A copy of the same class, and taking over all fields of a record of the same class;
    // the reader loads into a copy so that a damaged record leaves the object as it was.
    virtual std::unique_ptr<CKVRResource> Clone() const = 0;
    virtual void Assign(const CKVRResource& other) = 0;

    BYTE GetType() const { return m_bType; }
    WORD GetId() const { return m_wId; }
    void SetId(WORD id) { m_wId = id; }
    const std::string& GetName() const { return m_sName; }
    void SetName(std::string name) { m_sName = std::move(name); }
    BOOL IsLocalizable() const { return m_dwLocalizable != 0 ? TRUE : FALSE; }
    DWORD GetLocalizable() const { return m_dwLocalizable; }
    void SetLocalizable(DWORD flag) { m_dwLocalizable = flag; }

protected:
    CKVRResource(BYTE type, DWORD localizable) : m_bType(type), m_dwLocalizable(localizable) {}
    CKVRResource(const CKVRResource&) = default;
    CKVRResource& operator=(const CKVRResource&) = default;

    BYTE m_bType;
    WORD m_wId = 0;
    std::string m_sName;
    DWORD m_dwLocalizable;
};

// Clone and Assign for a concrete record class.
template <class Derived>
class HV_TEXTRES_EXPORT CKVRResourceOf : public CKVRResource {
public:
    std::unique_ptr<CKVRResource> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    void Assign(const CKVRResource& other) override {
        static_cast<Derived&>(*this) = dynamic_cast<const Derived&>(other);
    }

protected:
    using CKVRResource::CKVRResource;
};

class HV_TEXTRES_EXPORT CKVRResString : public CKVRResourceOf<CKVRResString> {
public:
    CKVRResString() : CKVRResourceOf(KVR_RES_STRING, 1) {}
    void Serialize(hv::textres::Archive& ar, int schema) override;
    void SerializeLocalDelta(hv::textres::Archive& ar, int schema) override;

    const std::string& GetText() const { return m_sText; }
    void SetText(std::string s) { m_sText = std::move(s); }
    const std::string& GetText2() const { return m_sText2; }
    void SetText2(std::string s) { m_sText2 = std::move(s); }
    const std::string& GetLocalText() const { return m_sLocalText; }
    void SetLocalText(std::string s) { m_sLocalText = std::move(s); }
    // The text a reader shows: the local text when there is one.
    const std::string& GetShownText() const {
        return m_sLocalText.empty() ? m_sText : m_sLocalText;
    }

private:
    std::string m_sText, m_sText2, m_sLocalText;
};

// The image is kept as the bytes of a Windows BMP file.
class HV_TEXTRES_EXPORT CKVRResBitmap : public CKVRResourceOf<CKVRResBitmap> {
public:
    CKVRResBitmap() : CKVRResourceOf(KVR_RES_BITMAP, 0) {}
    void Serialize(hv::textres::Archive& ar, int schema) override;

    void DeleteImage() { m_image.clear(); }
    bool HasImage() const { return !m_image.empty(); }
    const std::vector<BYTE>& GetImage() const { return m_image; }
    // Takes a BMP file image; false (and nothing changed) when it is not one.
    bool SetImage(std::vector<BYTE> bmp);
    static bool IsBmpImage(const std::vector<BYTE>& bmp);

private:
    std::vector<BYTE> m_image;
};

struct CKVRResMenuItem {
    std::string name;  // the item's text as the program's own menu shows it; the key
    std::string localText;
    std::string message;
    std::string localMessage;
    DWORD flag = 0;  // 0: the item carries a message
};

// A menu of the host program, as LocalizeMenu walks it.
class HV_TEXTRES_EXPORT IKVRMenu {
public:
    virtual ~IKVRMenu() = default;
    virtual int GetItemCount() const = 0;
    virtual std::string GetItemText(int pos) const = 0;
    virtual void SetItemText(int pos, const std::string& text) = 0;
    virtual IKVRMenu* GetSubMenu(int pos) = 0;  // null when the item opens no submenu
    virtual UINT GetItemId(int pos) const = 0;
};

class HV_TEXTRES_EXPORT CKVRResMenu : public CKVRResourceOf<CKVRResMenu> {
public:
    CKVRResMenu() : CKVRResourceOf(KVR_RES_MENU, 1) {}
    void Serialize(hv::textres::Archive& ar, int schema) override;
    void SerializeLocalDelta(hv::textres::Archive& ar, int schema) override;

    void LocalizeMenu(IKVRMenu* menu);
    BOOL GetMessageString(UINT commandId, std::string& text) const;

    std::map<std::string, CKVRResMenuItem>& Items() { return m_items; }
    const std::map<std::string, CKVRResMenuItem>& Items() const { return m_items; }

private:
    void Localize(IKVRMenu* menu, int depth);

    std::map<std::string, CKVRResMenuItem> m_items;
    std::map<WORD, std::string> m_messages;  // filled by LocalizeMenu
};

class HV_TEXTRES_EXPORT CKVRResHvwForm : public CKVRResourceOf<CKVRResHvwForm> {
public:
    struct Rect {
        LONG left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const Rect&) const = default;
    };

    CKVRResHvwForm() : CKVRResourceOf(KVR_RES_HVWFORM, 1) {}
    void Serialize(hv::textres::Archive& ar, int schema) override;
    void SerializeLocalDelta(hv::textres::Archive& ar, int schema) override;

    const std::string& GetText(int i) const { return m_sText[i]; }  // i = 0, 1, 2
    void SetText(int i, std::string s) { m_sText[i] = std::move(s); }
    DWORD GetKind() const { return m_dwKind; }
    void SetKind(DWORD kind) { m_dwKind = kind; }
    void SetBuff(std::vector<BYTE> buffer) { m_buff = std::move(buffer); }
    const BYTE* GetBuff() const { return m_buff.empty() ? nullptr : m_buff.data(); }
    DWORD GetBuffSize() const { return static_cast<DWORD>(m_buff.size()); }
    std::vector<std::string>& TextList() { return m_textList; }
    const std::vector<std::string>& TextList() const { return m_textList; }
    std::map<std::string, Rect>& RectTable() { return m_rects; }
    const std::map<std::string, Rect>& RectTable() const { return m_rects; }

private:
    std::string m_sText[3];
    DWORD m_dwKind = 2;
    std::vector<BYTE> m_buff;
    std::vector<std::string> m_textList;
    std::map<std::string, Rect> m_rects;
};

class HV_TEXTRES_EXPORT CKVRResData : public CKVRResourceOf<CKVRResData> {
public:
    CKVRResData() : CKVRResourceOf(KVR_RES_DATA, 0) {}
    void Serialize(hv::textres::Archive& ar, int schema) override;

    const std::string& GetText() const { return m_sText; }
    void SetText(std::string s) { m_sText = std::move(s); }

private:
    std::string m_sText;
};

struct CTblVwTmpField {
    std::string code;  // at most 3 characters
    DWORD value = 0;
    bool operator==(const CTblVwTmpField&) const = default;
};

// One column of a table template.
class HV_TEXTRES_EXPORT CTblVwTmpItem {
public:
    static constexpr std::size_t kMaxName = 15;
    static constexpr std::size_t kMaxDescription = 31;
    static constexpr std::size_t kMaxCode = 3;

    void Serialize(hv::textres::Archive& ar, int schema);

    const std::string& GetName() const { return m_name; }
    void SetName(std::string_view name);  // cut to 15 bytes
    const std::string& GetDescription() const { return m_description; }
    void SetDescription(std::string_view d);  // cut to 31 bytes
    WORD a = 0, b = 120, c = 0;
    std::vector<CTblVwTmpField> fields;
    void AddField(std::string_view code, DWORD value);  // code cut to 3 bytes

    bool operator==(const CTblVwTmpItem&) const = default;

private:
    std::string m_name, m_description;
};

class HV_TEXTRES_EXPORT CKVRResTblTemplate : public CKVRResourceOf<CKVRResTblTemplate> {
public:
    CKVRResTblTemplate() : CKVRResourceOf(KVR_RES_TBLTEMPLATE, 0) {}
    void Serialize(hv::textres::Archive& ar, int schema) override;

    // Drops all columns (capacity 0), empties the texts and resets the layout values.
    void Flush();
    int GetSize() const { return static_cast<int>(m_columns.size()); }
    int GetCapacity() const { return static_cast<int>(m_capacity); }
    // Null for an index outside the columns.
    CTblVwTmpItem* GetAt(int index);
    const CTblVwTmpItem* GetAt(int index) const;
    // First column with that name and, when given, that description, both ignoring case.
    int Find(const char* name, const char* description) const;
    void Alloc(int capacity);
    // A new column; its pointer is valid until the next Add, Alloc or RemoveAt.
    CTblVwTmpItem* Add(const char* name, const char* description);
    void RemoveAt(int index);
    void Swap(int i, int j);

    const std::string& GetText(int i) const { return m_sText[i]; }  // i = 0, 1
    void SetText(int i, std::string s) { m_sText[i] = std::move(s); }
    WORD layout[5] = {0, 120, 120, 400, 300};

private:
    std::string m_sText[2];
    std::vector<CTblVwTmpItem> m_columns;
    std::size_t m_capacity = 0;
};

// An empty record of the class for a type code (low 8 bits), or null for an unknown code.
HV_TEXTRES_EXPORT std::unique_ptr<CKVRResource> NewStcResource(DWORD type);
