// Proxies and stubs of the standard interfaces that cross: class factories, IDispatch, the
// connection points and the enumerators.
#include "platform/rpc/proxy.h"

#include "platform/com/comptr.h"
#include "platform/com/typeinfo.h"
#include "platform/win/codepage.h"

using namespace hv::rpc;

HV_RPC_RECORD(CONNECTDATA, FV<&CONNECTDATA::pUnk>, FV<&CONNECTDATA::dwCookie>);

// Each row names the interface, the method, its number of arguments, and how each one crosses.
// Template indexes count arguments from 0: OutIface<1> refers to the riid of CreateInstance, and
// OutFixedArray<0, 2> in the enumerators to the requested and the fetched count.
#define HV_ICLASSFACTORY_METHODS(M)                            \
    M(IClassFactory, CreateInstance, 3, (In, In, OutIface<1>)) \
    M(IClassFactory, LockServer, 1, (In))
HV_RPC_DEFINE_INTERFACE(IClassFactory, HV_ICLASSFACTORY_METHODS)

#define HV_ICONNECTIONPOINTCONTAINER_METHODS(M)                  \
    M(IConnectionPointContainer, EnumConnectionPoints, 1, (Out)) \
    M(IConnectionPointContainer, FindConnectionPoint, 2, (In, Out))
HV_RPC_DEFINE_INTERFACE(IConnectionPointContainer, HV_ICONNECTIONPOINTCONTAINER_METHODS)

#define HV_ICONNECTIONPOINT_METHODS(M)                         \
    M(IConnectionPoint, GetConnectionInterface, 1, (Out))      \
    M(IConnectionPoint, GetConnectionPointContainer, 1, (Out)) \
    M(IConnectionPoint, Advise, 2, (In, Out))                  \
    M(IConnectionPoint, Unadvise, 1, (In))                     \
    M(IConnectionPoint, EnumConnections, 1, (Out))
HV_RPC_DEFINE_INTERFACE(IConnectionPoint, HV_ICONNECTIONPOINT_METHODS)

#define HV_IENUM_METHODS(I, M)                    \
    M(I, Next, 3, (In, OutFixedArray<0, 2>, Out)) \
    M(I, Skip, 1, (In))                           \
    M(I, Reset, 0, ())                            \
    M(I, Clone, 1, (Out))
#define HV_IENUMCONNECTIONPOINTS_METHODS(M) HV_IENUM_METHODS(IEnumConnectionPoints, M)
#define HV_IENUMCONNECTIONS_METHODS(M) HV_IENUM_METHODS(IEnumConnections, M)
#define HV_IENUMUNKNOWN_METHODS(M) HV_IENUM_METHODS(IEnumUnknown, M)
#define HV_IENUMSTRING_METHODS(M) HV_IENUM_METHODS(IEnumString, M)
HV_RPC_DEFINE_INTERFACE(IEnumConnectionPoints, HV_IENUMCONNECTIONPOINTS_METHODS)
HV_RPC_DEFINE_INTERFACE(IEnumConnections, HV_IENUMCONNECTIONS_METHODS)
HV_RPC_DEFINE_INTERFACE(IEnumUnknown, HV_IENUMUNKNOWN_METHODS)
HV_RPC_DEFINE_INTERFACE(IEnumString, HV_IENUMSTRING_METHODS)

// IDispatch by name and by id, and its type information by value.
namespace {

// What a description may hold at most: beyond any interface of the suite, and a bound on what
// a peer can make this side allocate.
constexpr DWORD kMaxTypeFuncs = 4096;
// This limit is per function, so one description holds at most 4096 * 64 = 262144 parameters.
constexpr DWORD kMaxTypeParams = 64;

}  // namespace

// The order and widths written here must match DecodeTypeDescription field by field; change both
// together. The limits above are applied only when decoding.
void hv::rpc::EncodeTypeDescription(Encoder& e, const hv::com::TypeDescription& d) {
    e.WStr(hv::ToUtf16(d.name).c_str());
    e.Guid(d.iid);
    e.U32(DWORD(d.funcs.size()));
    for (const hv::com::FuncInfo& f : d.funcs) {
        e.WStr(hv::ToUtf16(f.name).c_str());
        e.I32(f.id);
        e.U16(f.kinds);
        e.U32(DWORD(f.params.size()));
        for (const hv::com::ParamInfo& p : f.params) {
            e.U16(p.vt);
            e.U8(p.out ? 1 : 0);
        }
    }
}

// Functions are appended to out, so it must come in empty, and after false it may be partly
// filled. Bytes left over are not checked here; DispGetTypeInfoCall does that with AtEnd.
bool hv::rpc::DecodeTypeDescription(Decoder& d, hv::com::TypeDescription* out) {
    std::u16string text;
    bool isNull = false;
    if (!d.WStr(&text, &isNull)) return false;
    out->name = hv::FromUtf16(text);
    out->iid = d.Guid();
    DWORD funcs = 0;
    // A function takes at least 14 bytes: 4 for its name, 4 for the id, 2 for the kinds and 4 for
    // the parameter count. A parameter below takes 3: 2 for vt and 1 for the flag.
    if (!d.Count(&funcs, 4 + 4 + 2 + 4, kMaxTypeFuncs)) return false;
    for (DWORD i = 0; i < funcs; ++i) {
        hv::com::FuncInfo f;
        if (!d.WStr(&text, &isNull)) return false;
        f.name = hv::FromUtf16(text);
        f.id = d.I32();
        f.kinds = d.U16();
        DWORD params = 0;
        if (!d.Count(&params, 3, kMaxTypeParams)) return false;
        for (DWORD k = 0; k < params; ++k) {
            const VARTYPE vt = d.U16();
            const BYTE byRef = d.U8();
            // Only 0 and 1 are valid flags. The loop still runs to its bounded count, and the
            // final ok() reports the failure.
            if (byRef > 1) d.Fail();
            f.params.push_back({vt, byRef == 1});
        }
        out->funcs.push_back(std::move(f));
    }
    return d.ok();
}

// The return value covers only the request itself. Once the arguments have decoded, it is S_OK,
// and the outcome of GetTypeInfo travels inside the reply.
HRESULT hv::rpc::DispGetTypeInfoStub(IUnknown* itf, Decoder& d, Encoder& e) {
    const UINT index = d.U32();
    const LCID lcid = d.U32();
    if (!d.ok() || !d.AtEnd()) return d.ok() ? RPC_E_INVALID_DATA : d.status();
    hv::ComPtr<ITypeInfo> info;
    HRESULT hr = static_cast<IDispatch*>(itf)->GetTypeInfo(index, lcid, info.Put());
    hv::com::TypeDescription description;
    // Success without an object becomes an error here, so DescribeTypeInfo is not reached with a
    // null pointer.
    if (SUCCEEDED(hr) && !info) hr = E_UNEXPECTED;
    if (SUCCEEDED(hr)) hr = hv::com::DescribeTypeInfo(info.Get(), &description);
    e.I32(hr);
    // An empty description follows a failed result, so the reply keeps the one shape that the
    // reader in DispGetTypeInfoCall parses.
    EncodeTypeDescription(e, SUCCEEDED(hr) ? description : hv::com::TypeDescription{});
    return S_OK;
}

// The caller gets an object built on this side from the decoded description, not a proxy for the
// server's ITypeInfo. On a failed call *out stays null.
HRESULT hv::rpc::DispGetTypeInfoCall(ProxyManager* m, REFIID iid, UINT index, LCID lcid,
                                     ITypeInfo** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    hv::com::TypeDescription description;
    HRESULT result = S_OK;
    const HRESULT hr = m->Call(
        iid, kDispGetTypeInfo,
        [&](Encoder& e) {
            e.U32(index);
            e.U32(lcid);
        },
        [&](Decoder& d) { return DecodeTypeDescription(d, &description) && d.AtEnd(); }, &result);
    // hr tells whether the call itself went through, and result is what the server's method
    // answered, so hr is checked first.
    if (FAILED(hr)) return hr;
    if (FAILED(result)) return result;
    return hv::com::MakeTypeInfo(std::move(description), out);
}

namespace {

// Adds no methods of its own. The iid given at construction lets this one class stand for
// IDispatch and for each registered dispinterface.
class DispatchOnlyProxy final : public DispatchProxy<IDispatch> {
public:
    using DispatchProxy<IDispatch>::DispatchProxy;
};

// This is not the vtable order: GetTypeInfo is the second IDispatch method there but comes last
// here.
const StubFn kDispatchStubs[] = {&DispGetTypeInfoCount::Stub, &DispGetIDsOfNames::Stub,
                                 &DispInvoke::Stub, &DispGetTypeInfoStub};

ProxyObject* MakeDispatch(ProxyManager* m, const IID& iid) {
    return new DispatchOnlyProxy(m, iid);
}

// The 4 is the length of kDispatchStubs and must change with it, here and in
// RegisterDispinterface. This object must stay above the registrar, since statics in one file are
// initialized in order.
const InterfaceInfo kDispatchInfo{&IID_IDispatch, "IDispatch", kDispatchStubs, 4, &MakeDispatch};
const InterfaceRegistrar kDispatchRegistrar(kDispatchInfo);

}  // namespace

// An interface already registered is left as it is, so repeated calls do nothing. The IID is
// copied to the heap and not freed, so the entry does not depend on the lifetime of the caller's
// diid.
void hv::rpc::RegisterDispinterface(REFIID diid, const char* name) {
    if (FindInterface(diid)) return;
    RegisterInterface(InterfaceInfo{new IID(diid), name, kDispatchStubs, 4, &MakeDispatch});
}
