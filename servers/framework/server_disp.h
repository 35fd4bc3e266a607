// The servers' own dual interfaces on the OPC server object: IKVRProtocolServerDisp (the
// entry to the channel objects, versions, times, error texts), IKVRAdministrationDisp (delayed
// shutdown, status, backup) and IKVRDeviceMgtDisp (published, not implemented).
//
// Clients bind early to the vtable slots (methods follow IDispatch's in the order declared
// here) or late through each interface's own IDispatch. DualDispatch<I> serves the latter from
// a table of I's members whose handlers are made from the method declarations themselves
// (InvokeBound), so slots and names cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/win/types.h"
#include "servers/framework/app_helper.h"
#include "servers/framework/opc_server.h"
#include "servers/kvrapi/interfaces.h"

// ---- late binding of dual interfaces ----

namespace hv::kvr {

// How an IDispatch argument reaches a method parameter of type T and an out value goes back.
// In values are coerced (DispatchCall's rules); an out pointer is null when the caller did
// not pass the argument, so the method answers E_INVALIDARG as it does for early callers.
template <class T>
struct Arg;

template <>
struct Arg<LONG> {
    LONG v = 0;
    HRESULT Load(com::DispatchCall& c, UINT i) { return c.GetLong(i, &v); }
    LONG Get() { return v; }
    void Store(com::DispatchCall&, UINT) {}
};
template <>
struct Arg<SHORT> {
    SHORT v = 0;
    HRESULT Load(com::DispatchCall& c, UINT i) { return c.GetShort(i, &v); }
    SHORT Get() { return v; }
    void Store(com::DispatchCall&, UINT) {}
};
template <>
struct Arg<BSTR> {
    Bstr v;
    HRESULT Load(com::DispatchCall& c, UINT i) { return c.GetBstr(i, &v); }
    BSTR Get() { return v.Get(); }
    void Store(com::DispatchCall&, UINT) {}
};
template <>
struct Arg<VARIANT> {
    Variant v;
    HRESULT Load(com::DispatchCall& c, UINT i) { return c.GetVariant(i, &v); }
    VARIANT Get() { return *v.Get(); }  // the callee copies what it keeps
    void Store(com::DispatchCall&, UINT) {}
};
template <class I>
requires std::is_base_of_v<IUnknown, I>
struct Arg<I*> {
    Variant v;
    HRESULT Load(com::DispatchCall& c, UINT i) {
        return c.Get(i, std::is_base_of_v<IDispatch, I> ? VT_DISPATCH : VT_UNKNOWN, v.Get());
    }
    I* Get() {
        if constexpr (std::is_base_of_v<IDispatch, I>)
            return static_cast<I*>(v->pdispVal);
        else
            return static_cast<I*>(v->punkVal);
    }
    void Store(com::DispatchCall&, UINT) {}
};

// Out numbers start from what the caller's variable holds, so a method that writes nothing
// leaves it as it was.
template <class N, VARTYPE VT>
struct OutNumber {
    N v = 0;
    bool given = false;
    HRESULT Load(com::DispatchCall& c, UINT i) {
        given = c.Has(i);
        Variant cur;
        if (given && SUCCEEDED(c.Get(i, VT, cur.Get()))) {
            if constexpr (VT == VT_I2)
                v = cur->iVal;
            else if constexpr (VT == VT_I4)
                v = cur->lVal;
            else
                v = cur->date;
        }
        return S_OK;
    }
    N* Get() { return given ? &v : nullptr; }
    void Store(com::DispatchCall& c, UINT i) {
        if (!given) return;
        VARIANT out;
        VariantInit(&out);
        out.vt = VT;
        if constexpr (VT == VT_I2)
            out.iVal = v;
        else if constexpr (VT == VT_I4)
            out.lVal = v;
        else
            out.date = v;
        c.SetOut(i, out);
    }
};
template <>
struct Arg<LONG*> : OutNumber<LONG, VT_I4> {};
template <>
struct Arg<SHORT*> : OutNumber<SHORT, VT_I2> {};
template <>
struct Arg<DATE*> : OutNumber<DATE, VT_DATE> {};

// An out text is written back only when the method gave one.
template <>
struct Arg<BSTR*> {
    BSTR v = nullptr;
    bool given = false;
    Arg() = default;
    Arg(const Arg&) = delete;
    ~Arg() { SysFreeString(v); }
    HRESULT Load(com::DispatchCall& c, UINT i) {
        given = c.Has(i);
        return S_OK;
    }
    BSTR* Get() { return given ? &v : nullptr; }
    void Store(com::DispatchCall& c, UINT i) {
        if (!given || !v) return;
        VARIANT out;
        VariantInit(&out);
        out.vt = VT_BSTR;
        out.bstrVal = v;
        c.SetOut(i, out);
    }
};
template <>
struct Arg<VARIANT*> {
    Variant v;
    bool given = false;
    HRESULT Load(com::DispatchCall& c, UINT i) {
        given = c.Has(i);
        return S_OK;
    }
    VARIANT* Get() { return given ? v.Get() : nullptr; }
    void Store(com::DispatchCall& c, UINT i) {
        if (given) c.SetOut(i, *v.Get());
    }
};
template <>
struct Arg<IUnknown**> {
    IUnknown* v = nullptr;
    bool given = false;
    Arg() = default;
    Arg(const Arg&) = delete;
    ~Arg() {
        if (v) v->Release();
    }
    HRESULT Load(com::DispatchCall& c, UINT i) {
        given = c.Has(i);
        return S_OK;
    }
    IUnknown** Get() { return given ? &v : nullptr; }
    void Store(com::DispatchCall& c, UINT i) {
        if (given && v) c.SetOut(i, *Variant(v).Get());
    }
};

template <class F>
struct MethodTraits;
template <class I, class... A>
struct MethodTraits<HRESULT (I::*)(A...)> {
    using Interface = I;
    using Args = std::tuple<A...>;
};

template <auto M, size_t... K>
HRESULT InvokeBoundImpl(typename MethodTraits<decltype(M)>::Interface& self,
                        com::DispatchCall& call, std::index_sequence<K...>) {
    using Args = typename MethodTraits<decltype(M)>::Args;
    if (call.Count() > sizeof...(K)) return DISP_E_BADPARAMCOUNT;
    std::tuple<Arg<std::tuple_element_t<K, Args>>...> args;
    HRESULT hr = S_OK;
    ((hr = SUCCEEDED(hr) ? std::get<K>(args).Load(call, K) : hr), ...);
    if (FAILED(hr)) return hr;
    const HRESULT result = (self.*M)(std::get<K>(args).Get()...);
    (std::get<K>(args).Store(call, K), ...);
    return result;
}

// A dispatch-table handler that calls the interface method M with the Invoke arguments.
template <auto M>
HRESULT InvokeBound(typename MethodTraits<decltype(M)>::Interface& self, com::DispatchCall& call) {
    return InvokeBoundImpl<M>(
        self, call,
        std::make_index_sequence<std::tuple_size_v<typename MethodTraits<decltype(M)>::Args>>{});
}

// How a parameter of type T appears to a late-binding client.
template <class T>
constexpr com::ParamInfo ParamOf() {
    using U = std::remove_pointer_t<T>;
    if constexpr (std::is_same_v<T, LONG>)
        return {VT_I4, false};
    else if constexpr (std::is_same_v<T, SHORT>)
        return {VT_I2, false};
    else if constexpr (std::is_same_v<T, BSTR>)
        return {VT_BSTR, false};
    else if constexpr (std::is_same_v<T, VARIANT>)
        return {VT_VARIANT, false};
    else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<IUnknown, U>)
        return {std::is_base_of_v<IDispatch, U> ? VT_DISPATCH : VT_UNKNOWN, false};
    else if constexpr (std::is_same_v<T, LONG*>)
        return {VT_I4, true};
    else if constexpr (std::is_same_v<T, SHORT*>)
        return {VT_I2, true};
    else if constexpr (std::is_same_v<T, DATE*>)
        return {VT_DATE, true};
    else if constexpr (std::is_same_v<T, BSTR*>)
        return {VT_BSTR, true};
    else if constexpr (std::is_same_v<T, VARIANT*>)
        return {VT_VARIANT, true};
    else if constexpr (std::is_same_v<T, IUnknown**>)
        return {VT_UNKNOWN, true};
    else
        static_assert(sizeof(T) == 0, "a parameter type without an Arg");
}

template <auto M, size_t... K>
std::span<const com::ParamInfo> ParamsOfImpl(std::index_sequence<K...>) {
    using Args = typename MethodTraits<decltype(M)>::Args;
    static constexpr std::array<com::ParamInfo, sizeof...(K)> params{
        ParamOf<std::tuple_element_t<K, Args>>()...};
    return params;
}

// The parameters of the interface method M, for its table row.
template <auto M>
std::span<const com::ParamInfo> ParamsOf() {
    return ParamsOfImpl<M>(
        std::make_index_sequence<std::tuple_size_v<typename MethodTraits<decltype(M)>::Args>>{});
}

}  // namespace hv::kvr

// One row of a dual interface's dispatch table.
#define HV_KVR_MEMBER(I, m, id)                                                                  \
    hv::com::Member<I> {                                                                         \
#m, id, DISPATCH_METHOD, &::hv::kvr::InvokeBound < &I::m>, &::hv::kvr::ParamsOf < &I::m> \
    }

// The IDispatch part of dual interface I, answered from I's own table:
//   std::span<const hv::com::Member<I>> DispatchTable(I*);
// (found by argument-dependent lookup). Its type information is made from the same table:
// each method's name, dispatch id and argument types.
template <class I>
class DualDispatch : public I {
public:
    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** ppTInfo) override {
        if (!ppTInfo) return E_POINTER;
        *ppTInfo = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        static const hv::com::TypeDescription description =
            hv::com::DescribeTable<I>(DispatchTable(static_cast<I*>(nullptr)), I::iid());
        return hv::com::MakeTypeInfo(description, ppTInfo);
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        return hv::com::TableGetIDsOfNames<I>(DispatchTable(static_cast<I*>(nullptr)), riid, names,
                                              count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, UINT* argErr) override {
        return hv::com::TableInvoke<I>(DispatchTable(static_cast<I*>(nullptr)),
                                       static_cast<I&>(*this), id, riid, flags, params, result,
                                       excep, argErr);
    }

protected:
    ~DualDispatch() = default;
};

std::span<const hv::com::Member<IKVRProtocolServerDisp>> DispatchTable(IKVRProtocolServerDisp*);
std::span<const hv::com::Member<IKVRAdministrationDisp>> DispatchTable(IKVRAdministrationDisp*);
std::span<const hv::com::Member<IKVRDeviceMgtDisp>> DispatchTable(IKVRDeviceMgtDisp*);

// ---- implementations for the server object ----
// The server object lists these among its interfaces (hv::com::Object<..., the three>); its
// IUnknown serves them. Beware that IOPCServer and IOPCCommon have a GetErrorString of their
// own: call through the interface, not the object.

class OPCServerBase;

// Served from the application object (GetProtocolMasterApp) and the channel-object set of
// the server object that carries it.
class CKVRProtocolServerDispImpl : public DualDispatch<IKVRProtocolServerDisp> {
public:
    HRESULT GetBuildNumber(SHORT* build) override;
    HRESULT GetChannelCount(LONG* count) override;
    HRESULT GetCurrentTime(DATE* now) override;
    HRESULT GetMajorVersion(SHORT* major) override;
    HRESULT GetMinorVersion(SHORT* minor) override;
    HRESULT GetStartTime(DATE* start) override;
    HRESULT GetVendorInfo(BSTR* vendor) override;
    HRESULT GetChannelByCommDevice(BSTR portName, IUnknown** channel) override;
    HRESULT GetChannel(SHORT channelNumber, IUnknown** channel) override;
    HRESULT GetErrorString(LONG code, LONG locale, BSTR* text) override;
    HRESULT ReleaseChannel(IUnknown* channel) override;

protected:
    ~CKVRProtocolServerDispImpl() = default;
    // The server object whose channel-object set receives the channel objects handed out.
    virtual OPCServerBase* GetOwnerServer() = 0;
};

class CKVRAdministrationDispImpl : public DualDispatch<IKVRAdministrationDisp> {
public:
    // A longer shutdown delay is cut to this many seconds (the delay in ms must fit 32 bits).
    static constexpr LONG kMaxShutdownDelay = 24 * 3600;

    HRESULT Shutdown(LONG mode, LONG delay, BSTR reason, LONG* error) override;
    HRESULT GetServerInfo(DATE* startDate, DATE* currentTime, DATE* lastUpdateDate,
                          LONG* serverState, LONG* bandWidth, LONG* majorVersion,
                          LONG* minorVersion, LONG* buildNumber, LONG* reserved, BSTR* vendorText,
                          LONG* error) override;
    HRESULT Backup(BSTR folder, LONG* error) override;
    HRESULT GetBackupInfo(DATE* startDate, LONG* value1, LONG* value2, LONG* value3,
                          LONG* error) override;
    HRESULT GetBackupState(LONG* error) override;
    HRESULT GetBackupStatus(DATE* startDate, LONG* value1, LONG* value2, LONG* value3,
                            LONG* error) override;

protected:
    ~CKVRAdministrationDispImpl() = default;
    // The server's backup of its configuration files; loopgate's by default.
    virtual CBackup& GetServerBackup() { return m_backup; }

private:
    CLoopgateBackup m_backup;
};

class CKVRDeviceMgtDispImpl : public DualDispatch<IKVRDeviceMgtDisp> {
public:
    HRESULT DeviceMethod1(VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override;
    HRESULT DeviceMethod2(VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override;
    HRESULT DeviceMethod3(VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                          VARIANT*) override;
    HRESULT DeviceMethod4(VARIANT*, VARIANT*, VARIANT*) override;
    HRESULT DeviceMethod5(VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                          VARIANT*) override;
    HRESULT DeviceMethod6(VARIANT*, VARIANT*, VARIANT*) override;
    HRESULT DeviceMethod7(VARIANT*, VARIANT*, VARIANT*) override;

protected:
    ~CKVRDeviceMgtDispImpl() = default;
};

// The OPC server object with the servers' own three dual interfaces: what a server's class
// factory hands out.
#pragma GCC visibility push(hidden)
class CKVRServerObject : public OPCServer,
                         public CKVRProtocolServerDispImpl,
                         public CKVRAdministrationDispImpl,
                         public CKVRDeviceMgtDispImpl {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return OPCServer::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return OPCServer::AddRef(); }
    ULONG Release() override { return OPCServer::Release(); }

    // A new server object with one reference (null when memory is short).
    static hv::ComPtr<CKVRServerObject> Create();

protected:
    // A server may derive its own server object (its groups, its device management).
    CKVRServerObject() = default;
    ~CKVRServerObject() override = default;
    HRESULT QueryExtra(REFIID riid, void** ppv) override;
    OPCServerBase* GetOwnerServer() override { return this; }
};
#pragma GCC visibility pop

// The local time now, to the second, as an OLE date; 0 when it cannot be had.
DATE KvrLocalTimeNow();
// A file time (UTC) as an OLE date in local time; 0 when a conversion fails.
DATE KvrFileTimeToLocalDate(const FILETIME& when);
