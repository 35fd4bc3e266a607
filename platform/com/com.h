// COM and OLE Automation for this platform: interfaces, GUIDs, BSTR, VARIANT, SAFEARRAY,
// activation and registration. Declarations only; see the sources beside this file.
#pragma once

#include "platform/win/types.h"

// ---- interface identifiers ----
inline constexpr IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID GUID_NULL = IID_NULL;
inline constexpr CLSID CLSID_NULL = IID_NULL;
// This identifier and several below share the tail C0 00 … 46 and differ just in the first field,
// so a mistyped first field yields another valid interface's IID rather than an obviously broken
// one.
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IEnumUnknown = {
    0x00000100, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IEnumString = {0x00000101, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IEnumVARIANT = {
    0x00020404, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ISupportErrorInfo = {
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IEnumConnectionPoints = {
    0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IEnumConnections = {
    0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

// ---- interfaces ----
// Every interface names its IID through a static iid(); `uuidof<T>()` reads it.
struct IUnknown {
    // A derived interface hides this with its own iid(). One that forgot to would inherit its
    // base's, and uuidof<T>() would then quietly ask for the base interface.
    static const IID& iid() { return IID_IUnknown; }
    // Declaration order fixes the vtable slots, so methods here and in the derived interfaces must
    // not be reordered or inserted. The pointer stored in *ppvObject must be the one for riid
    // itself: ComPtr::As passes a ComPtr<U> slot as void**, with no cast afterwards to adjust it.
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected and non-virtual: deleting through an interface pointer does not compile, which
    // leaves Release as the way to end a lifetime, and no destructor entry gets into the vtable.
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

// Goes by the static type T, not by the object behind a pointer, so it needs no instance.
template <class T>
const IID& uuidof() {
    return T::iid();
}

using BSTR = OLECHAR*;

// A fixed-point amount scaled by 10,000: int64 = 12345 means 1.2345.
struct CY {
    LONGLONG int64;
};

// A 96-bit integer, Hi32 above Lo64, divided by ten to the power of scale, with the sign kept
// apart. 1.23 is Lo64 = 123, Hi32 = 0, scale = 2. The VARIANT union below has a pointer to this
// type but no member that holds one by value.
struct DECIMAL {
    USHORT wReserved;
    BYTE scale;
    BYTE sign;
    ULONG Hi32;
    ULONGLONG Lo64;
};

// Describes one dimension by count and first index, not by last index: cElements = 3 with lLbound
// = 1 covers indices 1 to 3. The upper bound is lLbound + cElements - 1, so an empty dimension has
// an upper bound one below its lower bound.
struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

// A safe array. rgsabound is in Windows order: rgsabound[0] is the right-most (last) dimension.
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    // A count and not a flag, so locks can nest; each SafeArrayLock needs its own SafeArrayUnlock.
    ULONG cLocks;
    PVOID pvData;
    // Stands for cDims entries, though sizeof(SAFEARRAY) covers one. An array of three dimensions
    // needs room for two more bounds after the struct, and copying the struct by value would lose
    // them. Declared dimension n (from 1) sits at rgsabound[cDims - n], so with three dimensions
    // the first is rgsabound[2].
    SAFEARRAYBOUND rgsabound[1];
};
using LPSAFEARRAY = SAFEARRAY*;

inline constexpr USHORT FADF_AUTO = 0x0001;
inline constexpr USHORT FADF_STATIC = 0x0002;
inline constexpr USHORT FADF_EMBEDDED = 0x0004;
inline constexpr USHORT FADF_FIXEDSIZE = 0x0010;
inline constexpr USHORT FADF_RECORD = 0x0020;
inline constexpr USHORT FADF_HAVEIID = 0x0040;
// The FADF values are single bits and can be combined: a BSTR array that also records its element
// type has 0x0100 | 0x0080 = 0x0180. Test them with &, not ==.
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_DISPATCH = 0x0400;
inline constexpr USHORT FADF_VARIANT = 0x0800;

// VARTYPE codes: numbers, part of file formats and calls.
enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_CARRAY = 28,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_RECORD = 36,
    VT_FILETIME = 64,
    VT_BLOB = 65,
    VT_CLSID = 72,
    VT_VECTOR = 0x1000,
    // A modifier bit joined to an element type: an array of BSTR is VT_ARRAY | VT_BSTR = 0x2008,
    // and masking that with VT_TYPEMASK gives back 8. Comparing an unmasked vt with VT_BSTR misses
    // such values.
    VT_ARRAY = 0x2000,
    // Says that the union holds a pointer to the value: VT_BYREF | VT_I4 = 0x4003 is read through
    // plVal, not lVal.
    VT_BYREF = 0x4000,
    VT_RESERVED = 0x8000,
    VT_ILLEGAL = 0xFFFF,
    VT_ILLEGALMASKED = 0x0FFF,
    VT_TYPEMASK = 0x0FFF,
};

// Declared ahead because VARIANT holds an IDispatch* while IDispatch::Invoke takes a VARIANT*.
struct IDispatch;

// A tagged union: vt says which member is live, so set both together and read just the member that
// vt names. Plain assignment copies the bits, leaving two structs that refer to one BSTR,
// interface or array. hv::Variant's move constructor therefore resets its source with VariantInit
// after such a copy; use VariantCopy for an independent value.
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        // From here the union mixes in pointer members for VT_BYREF values. These refer to storage
        // that belongs to someone else, so clearing the VARIANT does not free what they point at.
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        PVOID byref;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        DECIMAL* pdecVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
    };
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;

struct DISPPARAMS {
    VARIANTARG* rgvarg;  // arguments in reverse order: rgvarg[cArgs-1] is the first
    // Named arguments come first in rgvarg, and rgdispidNamedArgs[i] names rgvarg[i]. A property
    // put passes its new value as rgvarg[0], named DISPID_PROPERTYPUT.
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    // The three BSTRs pass to the receiver of the struct, who frees them with SysFreeString.
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    // When set, the receiver calls this with the struct to have the texts filled in before reading
    // them.
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;
// These are bits that a caller may combine: DISPATCH_METHOD | DISPATCH_PROPERTYGET = 0x3 serves
// syntax that cannot tell a call from a property read. An Invoke that compares wFlags with ==
// would reject it.
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

struct ITypeInfo;  // platform/com/typeinfo.h

// Late-bound calls take two steps: GetIDsOfNames turns names into DISPIDs, then Invoke runs the
// member with that DISPID.
struct IDispatch : IUnknown {
    static const IID& iid() { return IID_IDispatch; }
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    // rgszNames[0] is the member and any further names are its parameters; rgDispId needs room for
    // cNames results.
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                  DISPID* rgDispId) = 0;
    // An index reported through puArgErr refers to rgvarg and so counts from the last argument:
    // with three arguments, 2 means the first.
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                           DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                           UINT* puArgErr) = 0;

protected:
    ~IDispatch() = default;
};
using LPDISPATCH = IDispatch*;

struct IClassFactory : IUnknown {
    static const IID& iid() { return IID_IClassFactory; }
    // A non-null pUnkOuter asks for aggregation, where the new object hands its identity and
    // reference counting to the outer one.
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;

protected:
    ~IClassFactory() = default;
};

struct IEnumUnknown : IUnknown {
    static const IID& iid() { return IID_IEnumUnknown; }
    // Returns S_FALSE when fewer than celt items were left, which SUCCEEDED also accepts, so loops
    // should compare with S_OK or look at *pceltFetched. The caller releases each pointer
    // received.
    virtual HRESULT Next(ULONG celt, IUnknown** rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumUnknown** ppenum) = 0;

protected:
    ~IEnumUnknown() = default;
};

struct IEnumString : IUnknown {
    static const IID& iid() { return IID_IEnumString; }
    // The caller frees each string received with CoTaskMemFree, not SysFreeString: these are plain
    // strings without a BSTR's length prefix.
    virtual HRESULT Next(ULONG celt, LPOLESTR* rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumString** ppenum) = 0;

protected:
    ~IEnumString() = default;
};

struct IEnumVARIANT : IUnknown {
    static const IID& iid() { return IID_IEnumVARIANT; }
    virtual HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** ppEnum) = 0;

protected:
    ~IEnumVARIANT() = default;
};

struct ISupportErrorInfo : IUnknown {
    static const IID& iid() { return IID_ISupportErrorInfo; }
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};

// Declared ahead because a connection point and its container refer to each other.
struct IConnectionPointContainer;

struct IEnumConnections : IUnknown {
    static const IID& iid() { return IID_IEnumConnections; }
    virtual HRESULT Next(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** ppEnum) = 0;

protected:
    ~IEnumConnections() = default;
};

struct IConnectionPoint : IUnknown {
    static const IID& iid() { return IID_IConnectionPoint; }
    virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    // The cookie identifies this one connection and is what Unadvise takes. Keep it: the sink's
    // reference is held until then, and a sink that also owns the source forms a cycle that
    // reference counting alone does not end.
    virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;

protected:
    ~IConnectionPoint() = default;
};

struct IEnumConnectionPoints : IUnknown {
    static const IID& iid() { return IID_IEnumConnectionPoints; }
    virtual HRESULT Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** ppEnum) = 0;

protected:
    ~IEnumConnectionPoints() = default;
};

struct IConnectionPointContainer : IUnknown {
    static const IID& iid() { return IID_IConnectionPointContainer; }
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

// The top bit marks failure, which is why the literal exceeds a signed 32-bit value and goes
// through hr_.
inline constexpr HRESULT CO_E_OBJNOTREG = hr_(0x800401FB);

// ---- memory ----
LPVOID CoTaskMemAlloc(SIZE_T cb);
// A size of 0 is raised to 1, so it shrinks the block and does not free it. On failure the result
// is null and the old block stays allocated, so don't overwrite the sole pointer to it before
// checking.
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
void CoTaskMemFree(LPVOID pv);

// ---- BSTR (UTF-16, length prefix, always terminated) ----
BSTR SysAllocString(const OLECHAR* psz);
// ui counts code units and nulls inside the text are kept. A null strIn gives ui zero units to be
// filled in later, and ui = 0 gives an empty BSTR, not null. For ui = 3 the text is 6 bytes and
// the block 4 + 6 + 3 = 13.
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
// Copies bytes without converting them. With len = 5, SysStringByteLen gives 5 and SysStringLen 2;
// hv::Bstr::Copy goes through here so that an odd last byte survives.
BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
// A null psz stores an empty BSTR, whereas SysAllocString returns null for it.
INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
// *pbstr must hold null or a live BSTR, since it is freed once the copy exists. When allocation
// fails the result is FALSE and the old string stays in place.
INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
// Null is ignored. The block starts 4 bytes before the text, so passing a BSTR to CoTaskMemFree
// would hand free() an address that malloc never returned.
void SysFreeString(BSTR bstrString);
UINT SysStringLen(BSTR pbstr);
UINT SysStringByteLen(BSTR bstr);

// ---- VARIANT ----
void VariantInit(VARIANTARG* pvarg);
// Reads vt to decide what to release, so the VARIANT must have been initialised first;
// hv::Variant's constructors run VariantInit before anything else for this reason.
HRESULT VariantClear(VARIANTARG* pvarg);
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;
inline constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
inline constexpr USHORT VARIANT_LOCALBOOL = 0x10;
// OLE's conversion rules: banker's rounding to integers, DISP_E_OVERFLOW out of range,
// DISP_E_TYPEMISMATCH for text that is not a number, dates as days since 1899-12-30.
HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                          VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid,
                            USHORT wFlags, VARTYPE vt);

// Rounds a number (or what converts to one) to cDecimals places, half to even; VT_EMPTY gives
// VT_I2 0, VT_NULL stays VT_NULL, text becomes VT_R8.
HRESULT VarRound(LPVARIANT pvarIn, int cDecimals, LPVARIANT pvarResult);

// ---- SAFEARRAY ----
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
// The lower bound comes before the count, the reverse of hv::SafeArray's constructor; both are
// integers, so swapped arguments would compile.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
// nDim counts from 1, unlike indices into rgsabound.
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
// rgIndices in the order of the dimensions as declared (first dimension first).
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
// For pointer-like elements (BSTR, interfaces) pv is the pointer itself, for others the address of
// the value. hv::SafeArray::PutElement makes this choice with is_pointer_v. SafeArrayGetElement
// differs: there pv is the address of a variable to fill in both cases.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData);
HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew);

// ---- GUIDs and ProgIDs ----
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case, as the registry holds them.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);  // CoTaskMemFree the result
HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);
HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid);
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);  // CoTaskMemFree the result
HRESULT CoCreateGuid(GUID* pguid);
HRESULT CoFileTimeNow(FILETIME* lpFileTime);  // UTC

// ---- activation ----
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_SERVER =
    CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER;

// Being zero, this cannot be tested with &; look for the absence of COINIT_APARTMENTTHREADED
// instead.
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
HRESULT CoInitialize(LPVOID pvReserved);
HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
// Balances one successful CoInitialize or CoInitializeEx on the same thread; S_FALSE counts as
// success and needs its call too.
void CoUninitialize();
HRESULT OleInitialize(LPVOID pvReserved);
void OleUninitialize();

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid,
                         LPVOID* ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv);
void CoFreeUnusedLibraries();

// In-process module entry points (exported with C linkage by each module).
using PFN_DllGetClassObject = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
using PFN_DllCanUnloadNow = HRESULT (*)();
using PFN_DllRegisterServer = HRESULT (*)();
using PFN_DllUnregisterServer = HRESULT (*)();

// Local servers: class objects a server process offers to other processes.
inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;
inline constexpr DWORD REGCLS_MULTI_SEPARATE = 2;
// A bit to add to one of the modes above, as in REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED = 5. It
// holds back activation until CoResumeClassObjects, so a server can register all its classes
// before the first request arrives.
inline constexpr DWORD REGCLS_SUSPENDED = 4;
HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                              LPDWORD lpdwRegister);
// Takes the value that CoRegisterClassObject stored through lpdwRegister.
HRESULT CoRevokeClassObject(DWORD dwRegister);
HRESULT CoResumeClassObjects();
ULONG CoAddRefServerProcess();
ULONG CoReleaseServerProcess();
HRESULT CoDisconnectObject(LPUNKNOWN pUnk, DWORD dwReserved);
