// devcatalog.so: the application object, the KVRDeviceDbServer class with its vtable and
// dispatch entries, and the module's entry points.
#include <memory>
#include <new>
#include <span>
#include <string>

#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/enumerator.h"
#include "platform/com/object.h"
#include "platform/com/registration.h"
#include "servers/devcatalog/devcatalog.h"
#include "servers/devcatalog/device_db.h"
#include "servers/framework/app_helper.h"

namespace {

using hv::com::DispatchCall;

constexpr HRESULT kNoConnection = hr_(0x80040200);  // CONNECT_E_NOCONNECTION

// The drivers outlive the database object that asks them.
CDeviceTypesDb g_deviceTypes;

// Owns the single database object that every KVRDeviceDbServer instance works on. InitInstance and
// ExitInstance run from the constructor and destructor, so the database object lives exactly as
// long as g_app.
class CDevcatalogApp : public CAppHelper {
public:
    CDevcatalogApp() { InitInstance(); }
    ~CDevcatalogApp() override { ExitInstance(); }

    // Dereferences without a check, so it is valid only after InitInstance has made the object and
    // before ExitInstance resets it.
    CDeviceDataBase& Db() { return *m_pDb; }

private:
    void InitInstance() {
        // S_FALSE, for a thread that already joined COM, counts as success here and needs its own
        // CoUninitialize. A refused call, such as RPC_E_CHANGED_MODE, must not be balanced, which
        // is why the outcome is kept for ExitInstance.
        m_bComStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        // Runs before the database object exists, so no value text is converted under another
        // locale. With a decimal comma, the C library would read "1.5" as 1 and print it as "1,5".
        // The setting reaches the whole host process, not just this module.
        SetNumericLocaleC();
        // The folder is asked at each open; it is set below, before any caller exists.
        m_pDb = std::make_unique<CDeviceDataBase>([this] { return std::string(GetModuleFolder()); },
                                                  g_deviceTypes);
        SetModule(TRUE, "devcatalog.Dll");
    }
    void ExitInstance() {
        // The database object goes first, while COM is still initialised for whatever its
        // destructor has to release.
        m_pDb.reset();
        if (m_bComStarted) CoUninitialize();
    }

    std::unique_ptr<CDeviceDataBase> m_pDb;
    bool m_bComStarted = false;
};

// Must stay below g_deviceTypes: globals of one source file are constructed in order of definition
// and destroyed in reverse, and the database object keeps a reference to that table.
CDevcatalogApp g_app;

// A null BSTR becomes an empty string, so the database methods need no null case. The methods
// below call this inside their Guarded lambdas, so an allocation failure during the conversion
// also ends up as a status.
std::string Ansi(BSTR text) {
    if (!text) return {};
    hv::Bstr copy(static_cast<const OLECHAR*>(text));
    return copy.ToString();
}

// No failure of the database work leaves a method as an exception.
template <class F>
LONG Guarded(F&& work) {
    // The result of work passes through unchanged, and an exception becomes a status in its place.
    // It has to stop here because callers reach these methods through a COM vtable, where an
    // exception must not cross.
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Holds no data of its own; all instances share the database behind g_app. Apart from Initialize,
// the IKVRDeviceDbServer methods report on two channels: the return value tells only whether the
// out pointers were usable, and *error carries the database status. Running out of memory, for
// example, returns S_OK with E_OUTOFMEMORY in *error.
class CKVRDeviceDbServer final
    : public hv::com::DispatchObject<CKVRDeviceDbServer, IKVRDeviceDbServer,
                                     IConnectionPointContainer> {
public:
    static std::span<const hv::com::Member<CKVRDeviceDbServer>> DispatchTable();

    // ---- IKVRDeviceDbServer ----
    HRESULT ReadDeviceId(BSTR id, LONG* cfg, LONG* ver, LONG* unit, LONG* type,
                         LONG* error) override {
        // A single null pointer refuses the call before the database is touched. *error is then
        // not written even if it was given, so a caller has to look at the return value first.
        if (!cfg || !ver || !unit || !type || !error) return E_INVALIDARG;
        *error =
            Guarded([&] { return g_app.Db().ReadDeviceId(Ansi(id), cfg, ver, unit, type, TRUE); });
        return S_OK;
    }
    HRESULT ReadDeviceDb(BSTR id, LONG kind, LONG address, VARIANT* value, LONG* error) override {
        if (!value || !error) return E_INVALIDARG;
        *error =
            Guarded([&] { return g_app.Db().ReadDeviceDb(Ansi(id), kind, address, value, TRUE); });
        return S_OK;
    }
    HRESULT WriteDeviceDb(BSTR id, LONG kind, LONG address, VARIANT* value, LONG* error) override {
        if (!value || !error) return E_INVALIDARG;
        *error =
            Guarded([&] { return g_app.Db().WriteDeviceDb(Ansi(id), kind, address, value, TRUE); });
        return S_OK;
    }
    // Acts on the shared database object, so the close is felt by every other client of this
    // module, not just by this instance.
    HRESULT CloseDb(LONG* error) override {
        if (!error) return E_INVALIDARG;
        *error = Guarded([&] { return g_app.Db().CloseDb(TRUE); });
        return S_OK;
    }
    HRESULT AddDeviceId(BSTR id, LONG cfg, LONG ver, LONG unit, LONG type, LONG* error) override {
        if (!error) return E_INVALIDARG;
        *error = Guarded([&] { return g_app.Db().AddDeviceId(Ansi(id), cfg, ver, unit, type); });
        return S_OK;
    }
    // The four numbers only fill out the signature and are ignored. The row is chosen by id alone,
    // so values that differ from the stored ones do not prevent the removal.
    HRESULT RemoveDeviceId(BSTR id, LONG, LONG, LONG, LONG, LONG* error) override {
        if (!error) return E_INVALIDARG;
        *error = Guarded([&] { return g_app.Db().RemoveDeviceId(Ansi(id), TRUE); });
        return S_OK;
    }
    HRESULT SetDeviceCfg(BSTR id, LONG cfg, LONG ver, LONG mode, LONG dirty, LONG mask,
                         LONG* error) override {
        if (!error) return E_INVALIDARG;
        *error = Guarded(
            [&] { return g_app.Db().SetDeviceCfg(Ansi(id), cfg, ver, mode, dirty, mask, TRUE); });
        return S_OK;
    }
    // Here the unit id selects the device and the text is the new value; ChangeDeviceUnitId works
    // the other way round.
    HRESULT ChangeDeviceId(LONG unit, BSTR newId, LONG* error) override {
        if (!error) return E_INVALIDARG;
        *error = Guarded([&] { return g_app.Db().ChangeDeviceId(unit, Ansi(newId)); });
        return S_OK;
    }
    HRESULT ReadDeviceId2(BSTR id, LONG* cfg, LONG* ver, LONG* unit, LONG* type, LONG* mode,
                          LONG* dirty, LONG* error) override {
        if (!cfg || !ver || !unit || !type || !mode || !dirty || !error) return E_INVALIDARG;
        *error = Guarded([&] {
            return g_app.Db().ReadDeviceId2(Ansi(id), cfg, ver, unit, type, mode, dirty, TRUE);
        });
        return S_OK;
    }
    HRESULT ChangeDeviceUnitId(BSTR id, LONG unit, LONG* error) override {
        if (!error) return E_INVALIDARG;
        *error = Guarded([&] { return g_app.Db().ChangeDeviceUnitId(Ansi(id), unit); });
        return S_OK;
    }
    HRESULT GetDeviceIds(LONG* count, VARIANT* ids, LONG* error) override {
        if (!count || !ids || !error) return E_INVALIDARG;
        // Releases what the caller's VARIANT still holds before it is replaced. The caller must
        // therefore pass an initialised one, at least VT_EMPTY, since clearing random bytes could
        // free a stray pointer. If the work throws before filling it, the caller finds it empty
        // instead of holding an old list.
        VariantClear(ids);
        *error = Guarded([&] { return g_app.Db().GetDeviceIds(count, ids, TRUE); });
        return S_OK;
    }
    // Has no error parameter, so the database status, or the one Guarded substitutes for an
    // exception, is itself the return value.
    HRESULT Initialize(BSTR name, BSTR templatePath, BSTR protocol) override {
        return Guarded(
            [&] { return g_app.Db().Initialize(Ansi(name), Ansi(templatePath), Ansi(protocol)); });
    }

    // ---- IConnectionPointContainer: no events are offered ----
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override {
        // The enumerator is built over an empty list, so a client that walks the connection points
        // simply finds none.
        return hv::com::EnumConnectionPoints::Create({}, out);
    }
    // Gives the same answer for every interface id. *out is cleared first so that the caller is
    // not left with a stale pointer to release.
    HRESULT FindConnectionPoint(REFIID, IConnectionPoint** out) override {
        if (out) *out = nullptr;
        return kNoConnection;
    }
};

// ---- dispatch entries: arguments in parameter-list order ----

HRESULT GetText(DispatchCall& call, UINT i, hv::Bstr* out) {
    return call.GetBstr(i, out);
}

// The pattern of the handlers below: check the argument count, fetch the inputs, call the vtable
// method with locals, then store the outputs. The method's return value can be dropped because
// pointers to locals are never null, which leaves S_OK as the only result; the database status
// travels in the last element of v.
HRESULT DispReadDeviceId(CKVRDeviceDbServer& self, DispatchCall& call) {
    if (HRESULT hr = call.Expect(6); FAILED(hr)) return hr;
    hv::Bstr id;
    if (HRESULT hr = GetText(call, 0, &id); FAILED(hr)) return hr;
    LONG v[5] = {};
    self.ReadDeviceId(id.Get(), &v[0], &v[1], &v[2], &v[3], &v[4]);
    // Argument 0 is the id, so outputs are shifted by one: v[0], the configuration code, goes to
    // argument 1 and v[4], the error, to argument 5. Elements the database did not set go out as
    // 0.
    for (UINT i = 0; i < 5; ++i) call.SetOutLong(i + 1, v[i]);
    return S_OK;
}

HRESULT DispReadDeviceId2(CKVRDeviceDbServer& self, DispatchCall& call) {
    if (HRESULT hr = call.Expect(8); FAILED(hr)) return hr;
    hv::Bstr id;
    if (HRESULT hr = GetText(call, 0, &id); FAILED(hr)) return hr;
    LONG v[7] = {};
    self.ReadDeviceId2(id.Get(), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
    for (UINT i = 0; i < 7; ++i) call.SetOutLong(i + 1, v[i]);
    return S_OK;
}

// Serves both value methods, which share one parameter list. The value argument is fetched in both
// directions, so its incoming content is also what ReadDeviceDb starts from.
template <bool Write>
HRESULT DispValue(CKVRDeviceDbServer& self, DispatchCall& call) {
    if (HRESULT hr = call.Expect(5); FAILED(hr)) return hr;
    hv::Bstr id;
    LONG kind = 0, address = 0;
    hv::Variant value;
    if (HRESULT hr = GetText(call, 0, &id); FAILED(hr)) return hr;
    if (HRESULT hr = call.GetLong(1, &kind); FAILED(hr)) return hr;
    if (HRESULT hr = call.GetLong(2, &address); FAILED(hr)) return hr;
    if (HRESULT hr = call.GetVariant(3, &value); FAILED(hr)) return hr;
    LONG error = 0;
    if (Write) {
        self.WriteDeviceDb(id.Get(), kind, address, value.Get(), &error);
    } else {
        self.ReadDeviceDb(id.Get(), kind, address, value.Get(), &error);
        // Only a read hands the value back; after a write the caller's argument is not set,
        // whatever happened to the local VARIANT.
        call.SetOut(3, *value.Get());
    }
    call.SetOutLong(4, error);
    return S_OK;
}

HRESULT DispCloseDb(CKVRDeviceDbServer& self, DispatchCall& call) {
    if (HRESULT hr = call.Expect(1); FAILED(hr)) return hr;
    LONG error = 0;
    self.CloseDb(&error);
    call.SetOutLong(0, error);
    return S_OK;
}

// Shared by AddDeviceId and RemoveDeviceId, whose parameter lists match. Arguments 1 to 4 land in
// v[0] to v[3] and the error goes to argument 5. All four numbers must be readable for a removal
// too, although RemoveDeviceId ignores them: a bad one ends the call before anything is removed.
template <bool Add>
HRESULT DispIdentity(CKVRDeviceDbServer& self, DispatchCall& call) {
    if (HRESULT hr = call.Expect(6); FAILED(hr)) return hr;
    hv::Bstr id;
    if (HRESULT hr = GetText(call, 0, &id); FAILED(hr)) return hr;
    LONG v[4] = {};
    for (UINT i = 0; i < 4; ++i)
        if (HRESULT hr = call.GetLong(i + 1, &v[i]); FAILED(hr)) return hr;
    LONG error = 0;
    if (Add)
        self.AddDeviceId(id.Get(), v[0], v[1], v[2], v[3], &error);
    else
        self.RemoveDeviceId(id.Get(), v[0], v[1], v[2], v[3], &error);
    call.SetOutLong(5, error);
    return S_OK;
}

HRESULT DispSetDeviceCfg(CKVRDeviceDbServer& self, DispatchCall& call) {
    if (HRESULT hr = call.Expect(7); FAILED(hr)) return hr;
    hv::Bstr id;
    if (HRESULT hr = GetText(call, 0, &id); FAILED(hr)) return hr;
    // Filled from arguments 1 to 5 in the order configuration code, version, mode, dirty, mask.
    LONG v[5] = {};
    for (UINT i = 0; i < 5; ++i)
        if (HRESULT hr = call.GetLong(i + 1, &v[i]); FAILED(hr)) return hr;
    LONG error = 0;
    self.SetDeviceCfg(id.Get(), v[0], v[1], v[2], v[3], v[4], &error);
    call.SetOutLong(6, error);
    return S_OK;
}

// The number comes first in this parameter list and the text second, so the indexes are swapped
// compared with DispChangeDeviceUnitId.
HRESULT DispChangeDeviceId(CKVRDeviceDbServer& self, DispatchCall& call) {
    if (HRESULT hr = call.Expect(3); FAILED(hr)) return hr;
    LONG unit = 0;
    hv::Bstr id;
    if (HRESULT hr = call.GetLong(0, &unit); FAILED(hr)) return hr;
    if (HRESULT hr = GetText(call, 1, &id); FAILED(hr)) return hr;
    LONG error = 0;
    self.ChangeDeviceId(unit, id.Get(), &error);
    call.SetOutLong(2, error);
    return S_OK;
}

HRESULT DispChangeDeviceUnitId(CKVRDeviceDbServer& self, DispatchCall& call) {
    if (HRESULT hr = call.Expect(3); FAILED(hr)) return hr;
    hv::Bstr id;
    LONG unit = 0;
    if (HRESULT hr = GetText(call, 0, &id); FAILED(hr)) return hr;
    if (HRESULT hr = call.GetLong(1, &unit); FAILED(hr)) return hr;
    LONG error = 0;
    self.ChangeDeviceUnitId(id.Get(), unit, &error);
    call.SetOutLong(2, error);
    return S_OK;
}

// All three arguments are outputs, so nothing is fetched from the caller. The count goes out as 0
// if the database fails before setting it.
HRESULT DispGetDeviceIds(CKVRDeviceDbServer& self, DispatchCall& call) {
    if (HRESULT hr = call.Expect(3); FAILED(hr)) return hr;
    LONG count = 0, error = 0;
    hv::Variant ids;
    self.GetDeviceIds(&count, ids.Put(), &error);
    call.SetOutLong(0, count);
    call.SetOut(1, *ids.Get());
    call.SetOutLong(2, error);
    return S_OK;
}

// With no error argument to fill, a database failure becomes the result of the dispatch call
// itself, whereas the other handlers return S_OK and pass the status as an output.
HRESULT DispInitialize(CKVRDeviceDbServer& self, DispatchCall& call) {
    if (HRESULT hr = call.Expect(3); FAILED(hr)) return hr;
    hv::Bstr text[3];
    for (UINT i = 0; i < 3; ++i)
        if (HRESULT hr = GetText(call, i, &text[i]); FAILED(hr)) return hr;
    return self.Initialize(text[0].Get(), text[1].Get(), text[2].Get());
}

// Ties each name and DISPID to its handler. The template argument picks the direction: true writes
// or adds, false reads or removes. A new method needs its vtable entry, a handler and a row here
// to be reachable both ways.
const hv::com::Member<CKVRDeviceDbServer> kTable[] = {
    {"ReadDeviceId", DISPID_DDB_READDEVICEID, DISPATCH_METHOD, &DispReadDeviceId},
    {"ReadDeviceDb", DISPID_DDB_READDEVICEDB, DISPATCH_METHOD, &DispValue<false>},
    {"WriteDeviceDb", DISPID_DDB_WRITEDEVICEDB, DISPATCH_METHOD, &DispValue<true>},
    {"CloseDb", DISPID_DDB_CLOSEDB, DISPATCH_METHOD, &DispCloseDb},
    {"AddDeviceId", DISPID_DDB_ADDDEVICEID, DISPATCH_METHOD, &DispIdentity<true>},
    {"RemoveDeviceId", DISPID_DDB_REMOVEDEVICEID, DISPATCH_METHOD, &DispIdentity<false>},
    {"SetDeviceCfg", DISPID_DDB_SETDEVICECFG, DISPATCH_METHOD, &DispSetDeviceCfg},
    {"ChangeDeviceId", DISPID_DDB_CHANGEDEVICEID, DISPATCH_METHOD, &DispChangeDeviceId},
    {"ReadDeviceId2", DISPID_DDB_READDEVICEID2, DISPATCH_METHOD, &DispReadDeviceId2},
    {"ChangeDeviceUnitId", DISPID_DDB_CHANGEDEVICEUNITID, DISPATCH_METHOD, &DispChangeDeviceUnitId},
    {"GetDeviceIds", DISPID_DDB_GETDEVICEIDS, DISPATCH_METHOD, &DispGetDeviceIds},
    {"Initialize", DISPID_DDB_INITIALIZE, DISPATCH_METHOD, &DispInitialize},
};

// Defined down here because the table needs the handlers, and these need the complete class. The
// span stays valid since kTable has static storage.
std::span<const hv::com::Member<CKVRDeviceDbServer>> CKVRDeviceDbServer::DispatchTable() {
    return kTable;
}

// ---- registration ----

const hv::com::ClassRegistration kClass = {CLSID_KVRDeviceDbServer,
                                           "KVRDeviceDbServer Class",
                                           kDeviceDbProgId,
                                           kDeviceDbVersionIndependentProgId,
                                           "Free",
                                           true};
const hv::com::TypeLibRegistration kTypeLib = {
    .libid = LIBID_DEVCATALOGLib,
    .name = "devcatalog 1.0 Type Library",
    .lcid = "409",
    .classes = {CLSID_KVRDeviceDbServer},
    .interfaces = {{IID_IKVRDeviceDbServer, "IKVRDeviceDbServer"}},
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid,
                                                                 LPVOID* ppv) {
    // *ppv is cleared before the class check, so a refused class id also leaves the caller with
    // null.
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_KVRDeviceDbServer) return CLASS_E_CLASSNOTAVAILABLE;
    return hv::com::GetClassFactory<CKVRDeviceDbServer>(riid, ppv);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return hv::com::ModuleCanUnloadNow();
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    // The address of a function in this module identifies the file to register; the path of the
    // host executable would be the wrong one. Without a path nothing is registered, and a failed
    // class registration returns before the type library is tried.
    const std::string path = hv::com::ModulePath(reinterpret_cast<const void*>(&DllRegisterServer));
    if (path.empty()) return E_UNEXPECTED;
    if (HRESULT hr = hv::com::RegisterInprocServer(kClass, path); FAILED(hr)) return hr;
    return hv::com::RegisterTypeLib(kTypeLib, path);
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    // Both removals run even if the first one fails, so as much as possible is taken out. The
    // class failure wins: E_FAIL there and S_OK for the library gives E_FAIL, while a successful
    // first step returns the library's result.
    const HRESULT first = hv::com::UnregisterClass(kClass);
    const HRESULT lib = hv::com::UnregisterTypeLib(kTypeLib);
    return SUCCEEDED(first) ? lib : first;
}

}  // extern "C"
