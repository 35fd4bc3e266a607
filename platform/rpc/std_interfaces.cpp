// Proxies and stubs of the standard interfaces that cross: class factories, IDispatch, the
// connection points and the enumerators.
#include "platform/rpc/proxy.h"

using namespace hv::rpc;

HV_RPC_RECORD(CONNECTDATA, FV<&CONNECTDATA::pUnk>, FV<&CONNECTDATA::dwCookie>);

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

// IDispatch by name and by id; GetTypeInfo does not cross (type information stays home).
namespace {

class DispatchOnlyProxy final : public DispatchProxy<IDispatch> {
public:
    using DispatchProxy<IDispatch>::DispatchProxy;
};

const StubFn kDispatchStubs[] = {&DispGetTypeInfoCount::Stub, &DispGetIDsOfNames::Stub,
                                 &DispInvoke::Stub};

ProxyObject* MakeDispatch(ProxyManager* m, const IID& iid) {
    return new DispatchOnlyProxy(m, iid);
}

const InterfaceInfo kDispatchInfo{&IID_IDispatch, "IDispatch", kDispatchStubs, 3, &MakeDispatch};
const InterfaceRegistrar kDispatchRegistrar(kDispatchInfo);

}  // namespace

void hv::rpc::RegisterDispinterface(REFIID diid, const char* name) {
    if (FindInterface(diid)) return;
    RegisterInterface(InterfaceInfo{new IID(diid), name, kDispatchStubs, 3, &MakeDispatch});
}
