// profilestore: INI documents for in-process clients. The classes LIniDocument, LIniTag and
// LIniItem with their dual interfaces, created by CLSID or ProgID through COM.
//
// Texts are BSTRs (converted to and from Windows-1252 for the files); indexes are 1-based.
// A document holds up to 250 tags, a tag up to 2000 items; tags and items may be shared.
#pragma once

#include "platform/com/com.h"
#include "profilestore/errors.h"

// PROFILESTORELib, "profilestore 1.0 Type Library"
inline constexpr GUID LIBID_PROFILESTORELib = {
    0xE430654C, 0x805A, 0x4A14, {0xA9, 0x0B, 0x9D, 0x50, 0xB6, 0x6A, 0xCB, 0xED}};
// The type library's enumerations of the error codes.
inline constexpr GUID GUID_LINI_GENERAL_ERRORS = {
    0xA2E3C9E4, 0x82FC, 0x43B2, {0xB3, 0x17, 0xC7, 0x0A, 0x6D, 0xF6, 0x42, 0xF6}};
inline constexpr GUID GUID_LINI_DOCUMENT_ERRORS = {
    0xACB98F79, 0x4108, 0x4AC4, {0x95, 0x85, 0x20, 0xA5, 0xD9, 0xCE, 0x33, 0x5D}};
inline constexpr GUID GUID_LINI_TAG_ERRORS = {
    0xC091F7C2, 0x6E79, 0x4C57, {0x94, 0x67, 0xA3, 0x4F, 0x99, 0xB7, 0x19, 0x12}};

inline constexpr CLSID CLSID_LIniDocument = {
    0x2A4D4550, 0xB448, 0x4497, {0x88, 0x9A, 0x44, 0x02, 0x99, 0x05, 0x8B, 0x18}};
inline constexpr CLSID CLSID_LIniTag = {
    0x103B4856, 0x831A, 0x4B59, {0x9E, 0xD4, 0x35, 0x51, 0x24, 0xAA, 0xC0, 0x08}};
inline constexpr CLSID CLSID_LIniItem = {
    0x8C42FE8F, 0x9D5D, 0x4122, {0xAE, 0x58, 0xCA, 0x01, 0x49, 0x2A, 0xB2, 0xAC}};

inline constexpr IID IID_ILIniDocument = {
    0x13221493, 0xF396, 0x4712, {0x92, 0x99, 0x12, 0x33, 0x09, 0xA5, 0xEA, 0xBD}};
inline constexpr IID IID_ILIniTag = {
    0x6AEC787C, 0x4A77, 0x4559, {0x99, 0x61, 0x70, 0x1D, 0x36, 0x9B, 0xD8, 0xFE}};
inline constexpr IID IID_ILIniItem = {
    0x2A7F7390, 0x3319, 0x4906, {0xAF, 0x29, 0xE4, 0xA6, 0xA7, 0x20, 0x9F, 0x92}};

// Dispatch ids.
enum : DISPID {
    DISPID_LINIDOC_ADDTAG = 1,
    DISPID_LINIDOC_GETTAGBYNAME = 2,
    DISPID_LINIDOC_REMOVETAGBYNAME = 3,
    DISPID_LINIDOC_LOAD = 4,
    DISPID_LINIDOC_UNLOAD = 5,
    DISPID_LINIDOC_ADDTAG2 = 6,
    DISPID_LINIDOC_SAVE = 7,
    DISPID_LINIDOC_TAGCOUNT = 8,
    DISPID_LINIDOC_GETTAGBYINDEX = 9,
    DISPID_LINIDOC_REMOVETAGBYINDEX = 10,
};
enum : DISPID {
    DISPID_LINITAG_ADDITEM = 1,
    DISPID_LINITAG_TEXT = 2,
    DISPID_LINITAG_GETITEMBYNAME = 3,
    DISPID_LINITAG_ADDITEM2 = 4,
    DISPID_LINITAG_REMOVEITEMBYNAME = 5,
    DISPID_LINITAG_ITEMCOUNT = 6,
    DISPID_LINITAG_GETITEMBYINDEX = 7,
    DISPID_LINITAG_GETITEMBYKEY = 8,
    DISPID_LINITAG_REMOVEITEMBYINDEX = 9,
};
enum : DISPID {
    DISPID_LINIITEM_NAME = 1,
    DISPID_LINIITEM_VALUE = 2,
};

// One name=value line.
struct ILIniItem : IDispatch {
    static const IID& iid() { return IID_ILIniItem; }
    // E_LINI_OUT_OF_MEMORY for a text never set; a null BSTR unsets it (and gives that code).
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_Value(BSTR* value) = 0;
    virtual HRESULT put_Value(BSTR value) = 0;

protected:
    ~ILIniItem() = default;
};

// One section: its whole header line ("[HREG]") and its items in file order.
struct ILIniTag : IDispatch {
    static const IID& iid() { return IID_ILIniTag; }
    virtual HRESULT AddItem(ILIniItem* item) = 0;
    virtual HRESULT get_Text(BSTR* text) = 0;
    virtual HRESULT put_Text(BSTR text) = 0;
    // Names compare without regard to the case of a-z.
    virtual HRESULT GetItemByName(BSTR name, ILIniItem** item) = 0;
    // Appends a new item (a second one of the same name too); E_LINI_ADD_ITEM_FAILED when
    // the tag holds 2000.
    virtual HRESULT AddItem2(BSTR name, BSTR value) = 0;
    virtual HRESULT RemoveItemByName(BSTR name) = 0;
    virtual HRESULT get_ItemCount(LONG* count) = 0;
    virtual HRESULT GetItemByIndex(LONG index, ILIniItem** item) = 0;
    // An item whose name equals key or whose value begins with key and ","; else the first
    // whose name contains key or whose value contains key and ",".
    virtual HRESULT GetItemByKey(BSTR key, ILIniItem** item) = 0;
    virtual HRESULT RemoveItemByIndex(LONG index) = 0;

protected:
    ~ILIniTag() = default;
};

// A document of up to 250 tags.
struct ILIniDocument : IDispatch {
    static const IID& iid() { return IID_ILIniDocument; }
    virtual HRESULT AddTag(ILIniTag* tag) = 0;
    virtual HRESULT GetTagByName(BSTR name, ILIniTag** tag) = 0;
    virtual HRESULT RemoveTagByName(BSTR name) = 0;
    // Adds the file's sections and items to the document; a repeated section continues the
    // first tag of that text. E_LINI_FILE_ERROR, E_LINI_PARSE_ERROR and the limits' codes.
    virtual HRESULT Load(BSTR fileName) = 0;
    virtual HRESULT Unload() = 0;
    virtual HRESULT AddTag2(BSTR text) = 0;
    // Writes "[tag]\r\n", "name=value\r\n" per item and "\r\n" after each tag. An existing
    // file is replaced only when the whole document was written.
    virtual HRESULT Save(BSTR fileName) = 0;
    virtual HRESULT get_TagCount(LONG* count) = 0;
    virtual HRESULT GetTagByIndex(LONG index, ILIniTag** tag) = 0;
    virtual HRESULT RemoveTagByIndex(LONG index) = 0;

protected:
    ~ILIniDocument() = default;
};

inline constexpr const char* kProgIdLIniDocument = "profilestore.LIniDocument";
inline constexpr const char* kProgIdLIniTag = "profilestore.LIniTag";
inline constexpr const char* kProgIdLIniItem = "profilestore.LIniItem";
