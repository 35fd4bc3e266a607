/*
 * Builds an ITypeInfo from a plain table of members, and reads such a table back out of an
 * ITypeInfo. MakeTypeInfo moves the table into a TableTypeInfo, whose methods answer from that
 * constant copy. Attributes and function descriptions are handed out as separate heap blocks that
 * the caller gives back through ReleaseTypeAttr and ReleaseFuncDesc, while names are BSTRs that
 * become the caller's. DescribeTypeInfo goes the other way through the interface's methods alone,
 * so it doesn't depend on TableTypeInfo being behind the pointer.
 */
#include "platform/com/typeinfo.h"

#include <memory>
#include <utility>

#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/win/codepage.h"

namespace hv::com {

namespace {

// A FUNCDESC with the storage its pointers lead into; handed out whole, taken back whole.
struct FuncBlock {
    FUNCDESC desc{};
    std::vector<ELEMDESC> params;
    std::vector<TYPEDESC> pointee;
};

// A FUNCDESC holds a single kind while the table holds a set of flags, so the first match decides:
// a get wins over a put, and flags 3 (method and get) give INVOKE_PROPERTYGET. With none of the
// property flags the member is a plain function.
INVOKEKIND InvokeKindOf(WORD kinds) {
    if (kinds & DISPATCH_PROPERTYGET) return INVOKE_PROPERTYGET;
    if (kinds & DISPATCH_PROPERTYPUT) return INVOKE_PROPERTYPUT;
    if (kinds & DISPATCH_PROPERTYPUTREF) return INVOKE_PROPERTYPUTREF;
    return INVOKE_FUNC;
}

class TableTypeInfo final : public Object<TableTypeInfo, ITypeInfo> {
public:
    explicit TableTypeInfo(TypeDescription d) : d_(std::move(d)) {}

    HRESULT GetTypeAttr(TYPEATTR** out) override {
        if (!out) return E_POINTER;
        auto* a = new (std::nothrow) TYPEATTR{};
        if (!(*out = a)) return E_OUTOFMEMORY;
        a->guid = d_.iid;
        a->lcid = 0;
        a->memidConstructor = a->memidDestructor = MEMBERID_NIL;
        a->typekind = TKIND_DISPATCH;
        a->cFuncs = WORD(d_.funcs.size());
        a->cbSizeVft = WORD(7 * sizeof(void*));  // IUnknown's and IDispatch's methods
        a->cbAlignment = WORD(alignof(void*));
        a->wTypeFlags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE;
        return S_OK;
    }
    void ReleaseTypeAttr(TYPEATTR* a) override { delete a; }

    HRESULT GetFuncDesc(UINT index, FUNCDESC** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (index >= d_.funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
        const FuncInfo& f = d_.funcs[index];
        auto block = std::make_unique<FuncBlock>();
        // Reserved first: the parameters point into it.
        block->pointee.resize(f.params.size());
        // A parameter the member writes is described in two steps: its ELEMDESC says VT_PTR and
        // leads to the slot of the same index in pointee, which holds the real type. An out VT_I4
        // becomes VT_PTR to VT_I4, an in one plain VT_I4.
        for (std::size_t i = 0; i < f.params.size(); ++i) {
            const ParamInfo& p = f.params[i];
            ELEMDESC e{};
            if (p.out) {
                block->pointee[i] = TYPEDESC{nullptr, p.vt};
                e.tdesc = TYPEDESC{&block->pointee[i], VT_PTR};
                e.paramdesc.wParamFlags = PARAMFLAG_FOUT;
            } else {
                e.tdesc = TYPEDESC{nullptr, p.vt};
                e.paramdesc.wParamFlags = PARAMFLAG_FIN;
            }
            block->params.push_back(e);
        }
        FUNCDESC& d = block->desc;
        d.memid = f.id;
        // Taken after the last push_back, since a growing vector moves its elements.
        d.lprgelemdescParam = block->params.empty() ? nullptr : block->params.data();
        d.funckind = FUNC_DISPATCH;
        d.invkind = InvokeKindOf(f.kinds);
        d.callconv = CC_STDCALL;
        d.cParams = SHORT(f.params.size());
        d.elemdescFunc.tdesc = TYPEDESC{nullptr, VT_HRESULT};
        *out = &block.release()->desc;
        return S_OK;
    }
    void ReleaseFuncDesc(FUNCDESC* d) override {
        // desc is the block's first member.
        delete reinterpret_cast<FuncBlock*>(d);
    }

    HRESULT GetNames(MEMBERID memid, BSTR* names, UINT max, UINT* got) override {
        if (!names || !got) return E_POINTER;
        *got = 0;
        const FuncInfo* f = Find(memid);
        if (!f) return TYPE_E_ELEMENTNOTFOUND;
        // Asking for no names still tells whether the member exists.
        if (max == 0) return S_OK;
        // The parameters' names are not known; only the member's is given.
        names[0] = SysAllocString(ToUtf16(f->name).c_str());
        if (!names[0]) return E_OUTOFMEMORY;
        *got = 1;
        return S_OK;
    }

    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
        if (!names || !ids || count == 0) return E_INVALIDARG;
        for (UINT i = 0; i < count; ++i) ids[i] = MEMBERID_NIL;
        for (const FuncInfo& f : d_.funcs)
            if (names[0] && detail::NameEquals(names[0], f.name)) {
                ids[0] = f.id;
                break;
            }
        // Names after the first would be parameter names, which the table lacks. Their ids stay
        // MEMBERID_NIL and the call reports DISP_E_UNKNOWNNAME, though ids[0] still holds the
        // member's id if it was found.
        return ids[0] == MEMBERID_NIL || count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
    }

    HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* context,
                             BSTR* helpFile) override {
        std::string text;
        if (memid == MEMBERID_NIL) {
            text = d_.name;
        } else if (const FuncInfo* f = Find(memid)) {
            text = f->name;
        } else {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        if (name && !(*name = SysAllocString(ToUtf16(text).c_str()))) return E_OUTOFMEMORY;
        if (doc) *doc = nullptr;
        if (context) *context = 0;
        if (helpFile) *helpFile = nullptr;
        return S_OK;
    }

    const TypeDescription& Description() const { return d_; }

private:
    // First match in table order; the pointer leads into d_ and lives as long as this object.
    const FuncInfo* Find(MEMBERID memid) const {
        for (const FuncInfo& f : d_.funcs)
            if (f.id == memid) return &f;
        return nullptr;
    }

    const TypeDescription d_;
};

}  // namespace

HRESULT MakeTypeInfo(TypeDescription description, ITypeInfo** out) {
    if (!out) return E_POINTER;
    ComPtr<TableTypeInfo> info = MakeObject<TableTypeInfo>(std::move(description));
    if (!info) return E_OUTOFMEMORY;
    *out = info.Detach();
    return S_OK;
}

// A failure partway leaves in out the members read so far; a name that can't be read is left empty
// and doesn't fail the call.
HRESULT DescribeTypeInfo(ITypeInfo* info, TypeDescription* out) {
    if (!info || !out) return E_POINTER;
    *out = {};
    TYPEATTR* attr = nullptr;
    if (HRESULT hr = info->GetTypeAttr(&attr); FAILED(hr)) return hr;
    out->iid = attr->guid;
    // Kept aside because attr is gone after the release.
    const WORD count = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    Bstr name;
    if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr)))
        out->name = FromUtf16(name.View());
    for (UINT i = 0; i < count; ++i) {
        FUNCDESC* d = nullptr;
        if (HRESULT hr = info->GetFuncDesc(i, &d); FAILED(hr)) return hr;
        FuncInfo f;
        f.id = d->memid;
        // The INVOKE_ values equal the matching DISPATCH_ flags, so the kind goes over unchanged.
        f.kinds = WORD(d->invkind);
        for (SHORT k = 0; k < d->cParams; ++k) {
            const TYPEDESC& t = d->lprgelemdescParam[k].tdesc;
            // Undoes GetFuncDesc's pointer step: VT_PTR to VT_I4 becomes {VT_I4, true}.
            const bool byRef = t.vt == VT_PTR && t.lptdesc;
            f.params.push_back({byRef ? t.lptdesc->vt : t.vt, byRef});
        }
        info->ReleaseFuncDesc(d);
        Bstr member;
        UINT got = 0;
        if (SUCCEEDED(info->GetNames(f.id, member.Put(), 1, &got)) && got == 1)
            f.name = FromUtf16(member.View());
        out->funcs.push_back(std::move(f));
    }
    return S_OK;
}

}  // namespace hv::com
