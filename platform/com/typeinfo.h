// Type information made from a description of an interface's members rather than from a type
// library: what a late-binding client reads of a dispatch interface (its attributes, each
// function with its dispatch id, kind and argument types, the names and their ids).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/com/com.h"

inline constexpr IID IID_ITypeInfo = {0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

enum TYPEKIND : int {
    TKIND_ENUM,
    TKIND_RECORD,
    TKIND_MODULE,
    TKIND_INTERFACE,
    TKIND_DISPATCH,
    TKIND_COCLASS,
    TKIND_ALIAS,
    TKIND_UNION
};
enum FUNCKIND : int { FUNC_VIRTUAL, FUNC_PUREVIRTUAL, FUNC_NONVIRTUAL, FUNC_STATIC, FUNC_DISPATCH };
enum INVOKEKIND : int {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8
};
enum CALLCONV : int { CC_STDCALL = 4 };
inline constexpr USHORT PARAMFLAG_NONE = 0;
inline constexpr USHORT PARAMFLAG_FIN = 0x1;
inline constexpr USHORT PARAMFLAG_FOUT = 0x2;
inline constexpr WORD TYPEFLAG_FDUAL = 0x40;
inline constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

// A type: vt, or for VT_PTR the type pointed at.
struct TYPEDESC {
    const TYPEDESC* lptdesc;
    VARTYPE vt;
};
struct PARAMDESC {
    void* pparamdescex;
    USHORT wParamFlags;
};
struct ELEMDESC {
    TYPEDESC tdesc;
    PARAMDESC paramdesc;
};
struct FUNCDESC {
    MEMBERID memid;
    SCODE* lprgscode;
    ELEMDESC* lprgelemdescParam;
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    SHORT cParams;
    SHORT cParamsOpt;
    SHORT oVft;
    SHORT cScodes;
    ELEMDESC elemdescFunc;
    WORD wFuncFlags;
};
struct TYPEATTR {
    GUID guid;
    LCID lcid;
    MEMBERID memidConstructor;
    MEMBERID memidDestructor;
    ULONG cbSizeInstance;
    TYPEKIND typekind;
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
    WORD cbSizeVft;
    WORD cbAlignment;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
};

// The members a late-binding client uses to learn a dispatch interface; the description is
// all there is of it (no type library, no containing library, no help).
struct ITypeInfo : IUnknown {
    static const IID& iid() { return IID_ITypeInfo; }
    virtual HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
    virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;
    // The member's name, then (were they known) its parameters' names.
    virtual HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) = 0;
    virtual HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
    // The interface's name for MEMBERID_NIL, a member's name otherwise; no help texts.
    virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                     DWORD* pdwHelpContext, BSTR* pBstrHelpFile) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;

protected:
    ~ITypeInfo() = default;
};

namespace hv::com {

// An argument as Invoke takes it: its type and whether the member writes it (passed by
// reference).
struct ParamInfo {
    VARTYPE vt;
    bool out;
};

struct FuncInfo {
    std::string name;
    DISPID id = DISPID_UNKNOWN;
    WORD kinds = DISPATCH_METHOD;  // DISPATCH_ flags
    std::vector<ParamInfo> params;
};

struct TypeDescription {
    std::string name;
    IID iid{};
    std::vector<FuncInfo> funcs;
};

// A dispatch interface's type information over the description.
HRESULT MakeTypeInfo(TypeDescription description, ITypeInfo** out);
// The description a type information gives (for sending it to another process).
HRESULT DescribeTypeInfo(ITypeInfo* info, TypeDescription* out);

}  // namespace hv::com
