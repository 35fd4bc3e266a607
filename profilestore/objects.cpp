// The COM classes LIniDocument, LIniTag and LIniItem over the document model.
#include <span>

#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "profilestore/inimodel.h"
#include "profilestore/objects.h"
#include "profilestore/profilestore.h"

// Hidden, as the COM helpers are: each module keeps its own objects and lock count.
#pragma GCC visibility push(hidden)

namespace hv::profilestore {

namespace {

// Private interface ids through which our objects hand out themselves: a tag or item given to
// AddTag/AddItem must be one of ours, whose texts the model can read.
constexpr IID IID_LIniDocumentSelf = {
    0x606DFFBF, 0x8383, 0x42E1, {0x95, 0xF0, 0x04, 0x73, 0xE2, 0x08, 0x2C, 0x65}};
// Each class has an id of its own, so an item passed where a tag is wanted fails the query instead
// of being cast to the wrong class.
constexpr IID IID_LIniTagSelf = {
    0xABEBFD85, 0x454C, 0x48FD, {0xA1, 0x0C, 0xBB, 0x56, 0xEE, 0x9A, 0x66, 0xE7}};
constexpr IID IID_LIniItemSelf = {
    0xDBAC99CB, 0x998B, 0x4534, {0xBE, 0x67, 0x93, 0x19, 0x68, 0x93, 0x8B, 0x06}};

// Borrows the caller's characters without copying, so the view is good only while the BSTR lives;
// it serves lookups and file names. The length comes from the BSTR itself, so embedded zero
// characters count. A null BSTR becomes nullopt, which stays distinct from an empty text.
TextArg Arg(BSTR b) {
    if (!b) return std::nullopt;
    return std::u16string_view(b, SysStringLen(b));
}

// Copies the characters, for texts that the model keeps after the call has returned and the caller
// has freed its BSTR. Null again becomes nullopt, which is how a client unsets a text.
Text Own(BSTR b) {
    if (!b) return std::nullopt;
    return std::u16string(b, SysStringLen(b));
}

// The text a getter produced, as a new BSTR for the caller.
HRESULT OutText(HRESULT hr, const std::u16string& text, BSTR* out) {
    // A failed getter leaves the caller's BSTR pointer unwritten.
    if (FAILED(hr)) return hr;
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    // A failed allocation gives the same code that clients get for a text never set.
    return *out ? S_OK : E_LINI_OUT_OF_MEMORY;
}

// One of our objects behind an interface pointer, with a reference of its own; null for a
// null pointer or someone else's implementation.
template <class Impl, class I>
ComPtr<Impl> Self(I* p, REFIID selfIid) {
    // Starts out null and stays so when the query fails, so callers need only test the result to
    // refuse a foreign object.
    ComPtr<Impl> impl;
    void* pv = nullptr;
    if (p && SUCCEEDED(p->QueryInterface(selfIid, &pv)))
        impl.Attach(static_cast<Impl*>(static_cast<I*>(pv)));
    return impl;
}

// Hands a model reference to a caller's out parameter as the interface of its COM class.
template <class Impl, class I, class Model>
HRESULT Export(HRESULT hr, Ref<Model>& ref, I** out) {
    *out = nullptr;
    // The out parameter is already null here, so a failing lookup never leaves an old pointer with
    // the caller. A success code without an object is passed on together with that null.
    if (FAILED(hr) || !ref) return hr;
    // The model knows just its own base type. The cast succeeds because NewTag and NewItem create
    // the COM classes and AddTag and AddItem accept no others; anything else is reported as an
    // internal error, and ref still releases the object.
    Impl* impl = dynamic_cast<Impl*>(ref.get());
    if (!impl) return E_LINI_INTERNAL_ERROR;
    // The reference that ref held passes to the caller as it is. Without the detach, ref would
    // release it on leaving the calling method and the caller would hold an uncounted pointer.
    ref.Detach();
    *out = impl;
    return hr;
}

// Late-bound calls report a failing method as OLE Automation does: DISP_E_EXCEPTION, with the
// method's code in EXCEPINFO.
HRESULT Finish(com::DispatchCall& call, HRESULT hr, std::string_view source) {
    // Success codes pass through unchanged. Errors found while reading arguments don't come this
    // way: the handlers return them directly, so a late-bound client can tell a malformed call
    // from a method that failed.
    return FAILED(hr) ? call.Raise(hr, source, "") : hr;
}

// An interface pointer argument as I (VT_UNKNOWN or VT_DISPATCH, by value or by reference).
template <class I>
HRESULT GetInterface(com::DispatchCall& call, UINT i, ComPtr<I>& out) {
    Variant v;
    // Asking for VT_UNKNOWN lets one path serve both kinds of pointer; the exact interface is
    // queried below.
    if (HRESULT hr = call.Get(i, VT_UNKNOWN, v.Put()); FAILED(hr)) return hr;
    // A null pointer is no type error here. The method itself judges it, so a late-bound AddTag
    // with null ends in E_POINTER, raised through Finish.
    if (!v->punkVal) {
        out.Reset();
        return S_OK;
    }
    // An object without the wanted interface counts as a wrong argument type, and the index tells
    // the caller which argument it was.
    if (FAILED(v->punkVal->QueryInterface(uuidof<I>(), out.PutVoid()))) {
        call.SetArgError(i);
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

// Results travel as IDispatch, so a script can go on calling the returned tag or item by name.
template <class I>
void SetInterfaceResult(com::DispatchCall& call, I* p) {
    call.SetResult(Variant(static_cast<IDispatch*>(p)));
}

}  // namespace

// ---- LIniItem ----

class LIniItem final : public com::DispatchObject<LIniItem, ILIniItem, ISupportErrorInfo>,
                       public IniItem {
    using Base = com::DispatchObject<LIniItem, ILIniItem, ISupportErrorInfo>;

public:
    // Forwarding to Base gives the object one reference count for both its sides: a Ref held by
    // the model and an interface pointer held by a client keep the same object alive. Release must
    // forward in the same way, or the two would drift apart.
    ULONG AddRef() override { return Base::AddRef(); }
    ULONG Release() override { return Base::Release(); }
    // Answers the private id that Self asks for. The pointer stored must be the ILIniItem one,
    // since Self casts it back through that type; storing the bare this pointer would break that
    // cast.
    HRESULT QueryExtra(REFIID riid, void** ppv) {
        if (riid != IID_LIniItemSelf) return E_NOINTERFACE;
        *ppv = static_cast<ILIniItem*>(this);
        AddRef();
        return S_OK;
    }
    // S_FALSE is a success code, so clients must compare with S_OK and not merely test for
    // failure.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == IID_ILIniItem ? S_OK : S_FALSE;
    }

    HRESULT get_Name(BSTR* name) override {
        // Checked first because OutText writes through the pointer without a test of its own.
        if (!name) return E_POINTER;
        std::u16string s;
        // The text is passed by reference, so OutText reads it after GetName has filled it, in
        // whatever order the compiler evaluates the arguments.
        return OutText(GetName(&s), s, name);
    }
    HRESULT put_Name(BSTR name) override { return PutName(Own(name)); }
    HRESULT get_Value(BSTR* value) override {
        if (!value) return E_POINTER;
        std::u16string s;
        return OutText(GetValue(&s), s, value);
    }
    HRESULT put_Value(BSTR value) override { return PutValue(Own(value)); }

    static std::span<const com::Member<LIniItem>> DispatchTable();

    // Makes an item for the model. The object's first reference moves from the ComPtr into the Ref
    // by detach and adopt, with no change to the count; wrapping the plain pointer in a counting
    // way would leak one reference.
    static Ref<IniItem> New() {
        ComPtr<LIniItem> p = com::MakeObject<LIniItem>();
        return Ref<IniItem>::Adopt(p.Detach());
    }
};

namespace {
constexpr std::string_view kItemSource = "profilestore.LIniItem";

// One handler for both directions of a text property; the getter and setter are template
// arguments, so each table entry gets its own plain function.
template <HRESULT (LIniItem::*Get)(BSTR*), HRESULT (LIniItem::*Put)(BSTR)>
HRESULT ItemText(LIniItem& self, com::DispatchCall& call) {
    if (call.IsPut()) {
        Variant v;
        if (HRESULT hr = call.GetPutValue(VT_BSTR, v.Put()); FAILED(hr)) return hr;
        // The BSTR still belongs to v, which frees it on return. That is fine because the setters
        // copy the text through Own.
        return Finish(call, (self.*Put)(v->bstrVal), kItemSource);
    }
    // A property read takes no arguments, so an indexed read such as Name(1) is refused before the
    // getter runs.
    if (HRESULT hr = call.Expect(0); FAILED(hr)) return hr;
    Bstr text;
    const HRESULT hr = (self.*Get)(text.Put());
    // The result is set only on success; after a failure the caller gets the exception data from
    // Finish instead.
    if (SUCCEEDED(hr)) call.SetResult(Variant(text.View()));
    return Finish(call, hr, kItemSource);
}

// Marks the properties that can be read and written. An entry with this value needs a handler that
// checks IsPut, as ItemText and the tag's Text do.
constexpr WORD kGetPut = DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT;
// Dispatch ids start at 1 in each class, so an id means something only together with its table: 1
// is Name here, AddItem for a tag and AddTag for a document.
const com::Member<LIniItem> kItemTable[] = {
    {"Name", DISPID_LINIITEM_NAME, kGetPut, &ItemText<&LIniItem::get_Name, &LIniItem::put_Name>},
    {"Value", DISPID_LINIITEM_VALUE, kGetPut,
     &ItemText<&LIniItem::get_Value, &LIniItem::put_Value>},
};
}  // namespace

// Defined after the table because the table's entries need the complete class. The span points at
// a static array, so it stays valid as long as the module is loaded.
std::span<const com::Member<LIniItem>> LIniItem::DispatchTable() {
    return kItemTable;
}

// ---- LIniTag ----

class LIniTag final : public com::DispatchObject<LIniTag, ILIniTag, ISupportErrorInfo>,
                      public IniTag {
    using Base = com::DispatchObject<LIniTag, ILIniTag, ISupportErrorInfo>;

public:
    // The count is shared between the model's Ref and COM pointers, as in LIniItem, so a tag in
    // use by a client outlives its document.
    ULONG AddRef() override { return Base::AddRef(); }
    ULONG Release() override { return Base::Release(); }
    HRESULT QueryExtra(REFIID riid, void** ppv) {
        if (riid != IID_LIniTagSelf) return E_NOINTERFACE;
        *ppv = static_cast<ILIniTag*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == IID_ILIniTag ? S_OK : S_FALSE;
    }

    // Accepts only items of this module's own class. A null pointer gives E_POINTER, while another
    // implementation of ILIniItem gives E_INVALIDARG.
    HRESULT AddItem(ILIniItem* item) override {
        if (!item) return E_POINTER;
        ComPtr<LIniItem> impl = Self<LIniItem>(item, IID_LIniItemSelf);
        if (!impl) return E_INVALIDARG;
        // The qualifier is needed: an unqualified call would find this same method, since an
        // LIniItem converts to ILIniItem, and would recurse without end.
        return IniTag::AddItem(impl.Get());
    }
    HRESULT get_Text(BSTR* text) override {
        if (!text) return E_POINTER;
        std::u16string s;
        return OutText(GetText(&s), s, text);
    }
    HRESULT put_Text(BSTR text) override { return PutText(Own(text)); }
    // The item is handed out as the shared object, not as a copy, so a change made through it
    // shows in the tag.
    HRESULT GetItemByName(BSTR name, ILIniItem** item) override {
        if (!item) return E_POINTER;
        Ref<IniItem> found;
        const HRESULT hr = IniTag::GetItemByName(Arg(name), &found);
        return Export<LIniItem>(hr, found, item);
    }
    // The texts are copied with Own because the new item keeps them, whereas the lookups borrow
    // theirs with Arg.
    HRESULT AddItem2(BSTR name, BSTR value) override {
        return IniTag::AddItem2(Own(name), Own(value));
    }
    HRESULT RemoveItemByName(BSTR name) override { return IniTag::RemoveItemByName(Arg(name)); }
    HRESULT get_ItemCount(LONG* count) override {
        if (!count) return E_POINTER;
        *count = ItemCount();
        return S_OK;
    }
    // The index goes to the model unchanged, with its 1-based count: 1 is the first item.
    HRESULT GetItemByIndex(LONG index, ILIniItem** item) override {
        if (!item) return E_POINTER;
        Ref<IniItem> found;
        const HRESULT hr = IniTag::GetItemByIndex(index, &found);
        return Export<LIniItem>(hr, found, item);
    }
    HRESULT GetItemByKey(BSTR key, ILIniItem** item) override {
        if (!item) return E_POINTER;
        Ref<IniItem> found;
        const HRESULT hr = IniTag::GetItemByKey(Arg(key), &found);
        return Export<LIniItem>(hr, found, item);
    }
    HRESULT RemoveItemByIndex(LONG index) override { return IniTag::RemoveItemByIndex(index); }

    static std::span<const com::Member<LIniTag>> DispatchTable();

    // Gives the model a tag that is a full COM object, with its first reference moved into the Ref
    // as in LIniItem::New.
    static Ref<IniTag> New() {
        ComPtr<LIniTag> p = com::MakeObject<LIniTag>();
        return Ref<IniTag>::Adopt(p.Detach());
    }

protected:
    // The model's hook for creating items. Returning the COM class here is what lets Export hand
    // such an item to a client later; a plain IniItem would fail its cast.
    Ref<IniItem> NewItem() override { return LIniItem::New(); }
};

namespace {
constexpr std::string_view kTagSource = "profilestore.LIniTag";

// Methods taking one text and giving an item.
template <HRESULT (LIniTag::*Find)(BSTR, ILIniItem**)>
HRESULT TagFind(LIniTag& self, com::DispatchCall& call) {
    Bstr text;
    // The count is checked before any argument is read, so a call with too few arguments gets the
    // count error and not a type error.
    if (HRESULT hr = call.Expect(1); FAILED(hr)) return hr;
    if (HRESULT hr = call.GetBstr(0, &text); FAILED(hr)) return hr;
    ComPtr<ILIniItem> item;
    const HRESULT hr = (self.*Find)(text.Get(), item.Put());
    // Reads the pointer while item still holds its reference.
    if (SUCCEEDED(hr)) SetInterfaceResult(call, item.Get());
    return Finish(call, hr, kTagSource);
}

// Each handler follows the same order: check the argument count, convert the arguments, call the
// vtable method, set the result, then let Finish turn a failure into an exception. Early-bound and
// late-bound clients thus run the same code.
const com::Member<LIniTag> kTagTable[] = {
    {"AddItem", DISPID_LINITAG_ADDITEM, DISPATCH_METHOD,
     [](LIniTag& self, com::DispatchCall& call) {
         ComPtr<ILIniItem> item;
         if (HRESULT hr = call.Expect(1); FAILED(hr)) return hr;
         if (HRESULT hr = GetInterface(call, 0, item); FAILED(hr)) return hr;
         return Finish(call, self.AddItem(item.Get()), kTagSource);
     }},
    {"Text", DISPID_LINITAG_TEXT, kGetPut,
     [](LIniTag& self, com::DispatchCall& call) {
         if (call.IsPut()) {
             Variant v;
             if (HRESULT hr = call.GetPutValue(VT_BSTR, v.Put()); FAILED(hr)) return hr;
             return Finish(call, self.put_Text(v->bstrVal), kTagSource);
         }
         if (HRESULT hr = call.Expect(0); FAILED(hr)) return hr;
         Bstr text;
         const HRESULT hr = self.get_Text(text.Put());
         if (SUCCEEDED(hr)) call.SetResult(Variant(text.View()));
         return Finish(call, hr, kTagSource);
     }},
    {"GetItemByName", DISPID_LINITAG_GETITEMBYNAME, DISPATCH_METHOD,
     &TagFind<&LIniTag::GetItemByName>},
    {"AddItem2", DISPID_LINITAG_ADDITEM2, DISPATCH_METHOD,
     [](LIniTag& self, com::DispatchCall& call) {
         Bstr name, value;
         if (HRESULT hr = call.Expect(2); FAILED(hr)) return hr;
         // Index 0 is the first argument as the client writes it, although DISPPARAMS stores
         // arguments last to first.
         if (HRESULT hr = call.GetBstr(0, &name); FAILED(hr)) return hr;
         if (HRESULT hr = call.GetBstr(1, &value); FAILED(hr)) return hr;
         return Finish(call, self.AddItem2(name.Get(), value.Get()), kTagSource);
     }},
    {"RemoveItemByName", DISPID_LINITAG_REMOVEITEMBYNAME, DISPATCH_METHOD,
     [](LIniTag& self, com::DispatchCall& call) {
         Bstr name;
         if (HRESULT hr = call.Expect(1); FAILED(hr)) return hr;
         if (HRESULT hr = call.GetBstr(0, &name); FAILED(hr)) return hr;
         return Finish(call, self.RemoveItemByName(name.Get()), kTagSource);
     }},
    {"ItemCount", DISPID_LINITAG_ITEMCOUNT, DISPATCH_PROPERTYGET,
     [](LIniTag& self, com::DispatchCall& call) {
         if (HRESULT hr = call.Expect(0); FAILED(hr)) return hr;
         LONG count = 0;
         // The return code needs no check, as the method fails only for a null pointer.
         self.get_ItemCount(&count);
         call.SetResult(Variant(count));
         return S_OK;
     }},
    {"GetItemByIndex", DISPID_LINITAG_GETITEMBYINDEX, DISPATCH_METHOD,
     [](LIniTag& self, com::DispatchCall& call) {
         LONG index = 0;
         if (HRESULT hr = call.Expect(1); FAILED(hr)) return hr;
         if (HRESULT hr = call.GetLong(0, &index); FAILED(hr)) return hr;
         ComPtr<ILIniItem> item;
         const HRESULT hr = self.GetItemByIndex(index, item.Put());
         if (SUCCEEDED(hr)) SetInterfaceResult(call, item.Get());
         return Finish(call, hr, kTagSource);
     }},
    {"GetItemByKey", DISPID_LINITAG_GETITEMBYKEY, DISPATCH_METHOD,
     &TagFind<&LIniTag::GetItemByKey>},
    {"RemoveItemByIndex", DISPID_LINITAG_REMOVEITEMBYINDEX, DISPATCH_METHOD,
     [](LIniTag& self, com::DispatchCall& call) {
         LONG index = 0;
         if (HRESULT hr = call.Expect(1); FAILED(hr)) return hr;
         // A value that does not convert to a number returns here, before the tag is touched.
         if (HRESULT hr = call.GetLong(0, &index); FAILED(hr)) return hr;
         return Finish(call, self.RemoveItemByIndex(index), kTagSource);
     }},
};
}  // namespace

std::span<const com::Member<LIniTag>> LIniTag::DispatchTable() {
    return kTagTable;
}

// ---- LIniDocument ----

class LIniDocument final
    : public com::DispatchObject<LIniDocument, ILIniDocument, ISupportErrorInfo>,
      public IniDocument {
    using Base = com::DispatchObject<LIniDocument, ILIniDocument, ISupportErrorInfo>;

public:
    ULONG AddRef() override { return Base::AddRef(); }
    ULONG Release() override { return Base::Release(); }
    HRESULT QueryExtra(REFIID riid, void** ppv) {
        if (riid != IID_LIniDocumentSelf) return E_NOINTERFACE;
        *ppv = static_cast<ILIniDocument*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == IID_ILIniDocument ? S_OK : S_FALSE;
    }

    // A foreign tag is refused even when its methods work, because the model reads tags through
    // its own IniTag base and not through ILIniTag.
    HRESULT AddTag(ILIniTag* tag) override {
        if (!tag) return E_POINTER;
        ComPtr<LIniTag> impl = Self<LIniTag>(tag, IID_LIniTagSelf);
        if (!impl) return E_INVALIDARG;
        return IniDocument::AddTag(impl.Get());
    }
    HRESULT GetTagByName(BSTR name, ILIniTag** tag) override {
        // This test comes first, so with both arguments null the caller gets E_POINTER.
        if (!tag) return E_POINTER;
        // A null name leaves the caller's pointer as it was.
        if (!name) return E_LINI_INVALID_ENTRY;
        Ref<IniTag> found;
        const HRESULT hr = IniDocument::GetTagByName(Arg(name), &found);
        return Export<LIniTag>(hr, found, tag);
    }
    HRESULT RemoveTagByName(BSTR name) override { return IniDocument::RemoveTagByName(Arg(name)); }
    // A null name reaches the model as nullopt and is refused there as a file error.
    HRESULT Load(BSTR fileName) override { return IniDocument::Load(Arg(fileName)); }
    // Reports S_OK in every case, which is why its late-bound handler returns the code without
    // going through Finish.
    HRESULT Unload() override {
        IniDocument::Unload();
        return S_OK;
    }
    HRESULT AddTag2(BSTR text) override { return IniDocument::AddTag2(Own(text)); }
    HRESULT Save(BSTR fileName) override { return IniDocument::Save(Arg(fileName)); }
    HRESULT get_TagCount(LONG* count) override {
        if (!count) return E_POINTER;
        *count = TagCount();
        return S_OK;
    }
    HRESULT GetTagByIndex(LONG index, ILIniTag** tag) override {
        if (!tag) return E_POINTER;
        Ref<IniTag> found;
        const HRESULT hr = IniDocument::GetTagByIndex(index, &found);
        return Export<LIniTag>(hr, found, tag);
    }
    HRESULT RemoveTagByIndex(LONG index) override { return IniDocument::RemoveTagByIndex(index); }

    static std::span<const com::Member<LIniDocument>> DispatchTable();

protected:
    // Has the model create its tags as LIniTag objects, which create LIniItem objects in turn, so
    // whatever Load reads can be handed to clients.
    Ref<IniTag> NewTag() override { return LIniTag::New(); }
};

namespace {
constexpr std::string_view kDocumentSource = "profilestore.LIniDocument";

// Methods taking one text.
template <HRESULT (LIniDocument::*Method)(BSTR)>
HRESULT DocumentText(LIniDocument& self, com::DispatchCall& call) {
    Bstr text;
    if (HRESULT hr = call.Expect(1); FAILED(hr)) return hr;
    if (HRESULT hr = call.GetBstr(0, &text); FAILED(hr)) return hr;
    // The BSTR lives until the method returns, which covers the views that Arg makes of it.
    return Finish(call, (self.*Method)(text.Get()), kDocumentSource);
}

const com::Member<LIniDocument> kDocumentTable[] = {
    {"AddTag", DISPID_LINIDOC_ADDTAG, DISPATCH_METHOD,
     [](LIniDocument& self, com::DispatchCall& call) {
         ComPtr<ILIniTag> tag;
         if (HRESULT hr = call.Expect(1); FAILED(hr)) return hr;
         // A late-bound client may pass a tag as IDispatch; this queries it for ILIniTag before
         // AddTag checks whose object it is.
         if (HRESULT hr = GetInterface(call, 0, tag); FAILED(hr)) return hr;
         return Finish(call, self.AddTag(tag.Get()), kDocumentSource);
     }},
    {"GetTagByName", DISPID_LINIDOC_GETTAGBYNAME, DISPATCH_METHOD,
     [](LIniDocument& self, com::DispatchCall& call) {
         Bstr name;
         if (HRESULT hr = call.Expect(1); FAILED(hr)) return hr;
         if (HRESULT hr = call.GetBstr(0, &name); FAILED(hr)) return hr;
         ComPtr<ILIniTag> tag;
         const HRESULT hr = self.GetTagByName(name.Get(), tag.Put());
         // Runs only after success, so a name that isn't found leaves no result and the model's
         // code travels in EXCEPINFO.
         if (SUCCEEDED(hr)) SetInterfaceResult(call, tag.Get());
         return Finish(call, hr, kDocumentSource);
     }},
    {"RemoveTagByName", DISPID_LINIDOC_REMOVETAGBYNAME, DISPATCH_METHOD,
     &DocumentText<&LIniDocument::RemoveTagByName>},
    {"Load", DISPID_LINIDOC_LOAD, DISPATCH_METHOD, &DocumentText<&LIniDocument::Load>},
    {"Unload", DISPID_LINIDOC_UNLOAD, DISPATCH_METHOD,
     [](LIniDocument& self, com::DispatchCall& call) {
         if (HRESULT hr = call.Expect(0); FAILED(hr)) return hr;
         return self.Unload();
     }},
    {"AddTag2", DISPID_LINIDOC_ADDTAG2, DISPATCH_METHOD, &DocumentText<&LIniDocument::AddTag2>},
    {"Save", DISPID_LINIDOC_SAVE, DISPATCH_METHOD, &DocumentText<&LIniDocument::Save>},
    {"TagCount", DISPID_LINIDOC_TAGCOUNT, DISPATCH_PROPERTYGET,
     [](LIniDocument& self, com::DispatchCall& call) {
         if (HRESULT hr = call.Expect(0); FAILED(hr)) return hr;
         LONG count = 0;
         self.get_TagCount(&count);
         call.SetResult(Variant(count));
         return S_OK;
     }},
    {"GetTagByIndex", DISPID_LINIDOC_GETTAGBYINDEX, DISPATCH_METHOD,
     [](LIniDocument& self, com::DispatchCall& call) {
         LONG index = 0;
         if (HRESULT hr = call.Expect(1); FAILED(hr)) return hr;
         if (HRESULT hr = call.GetLong(0, &index); FAILED(hr)) return hr;
         ComPtr<ILIniTag> tag;
         const HRESULT hr = self.GetTagByIndex(index, tag.Put());
         if (SUCCEEDED(hr)) SetInterfaceResult(call, tag.Get());
         return Finish(call, hr, kDocumentSource);
     }},
    {"RemoveTagByIndex", DISPID_LINIDOC_REMOVETAGBYINDEX, DISPATCH_METHOD,
     [](LIniDocument& self, com::DispatchCall& call) {
         LONG index = 0;
         if (HRESULT hr = call.Expect(1); FAILED(hr)) return hr;
         if (HRESULT hr = call.GetLong(0, &index); FAILED(hr)) return hr;
         return Finish(call, self.RemoveTagByIndex(index), kDocumentSource);
     }},
};
}  // namespace

std::span<const com::Member<LIniDocument>> LIniDocument::DispatchTable() {
    return kDocumentTable;
}

// Called through DllGetClassObject whenever COM needs a factory. A new class needs a line here as
// well as an entry in the module's registration table.
HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (clsid == CLSID_LIniDocument) return com::GetClassFactory<LIniDocument>(riid, ppv);
    if (clsid == CLSID_LIniTag) return com::GetClassFactory<LIniTag>(riid, ppv);
    if (clsid == CLSID_LIniItem) return com::GetClassFactory<LIniItem>(riid, ppv);
    // COM callers expect a null pointer with a failure code, and ppv itself may be null.
    if (ppv) *ppv = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace hv::profilestore

#pragma GCC visibility pop
