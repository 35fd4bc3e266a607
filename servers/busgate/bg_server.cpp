/*
 * Carries each device-management call from VARIANT arguments to the application's device database
 * client and back. A DeviceMethod checks the out arguments it needs, gets the client through
 * Devices(), turns inputs into text and numbers with InText and InLong, and stores the answers
 * with OutLong. An input that is null or cannot be converted does not fail the call: it reaches
 * the database as empty text or 0. The same object also creates the groups, handing them its own
 * link.
 */
#include "servers/busgate/bg_server.h"

#include <new>

#include "servers/busgate/bg_opc_group.h"
#include "servers/framework/app.h"
#include "servers/framework/device_db.h"
#include "servers/framework/opc_util.h"

namespace {

// The VARIANT an argument stands for (a by-reference VARIANT is followed).
VARIANT* Target(VARIANT* v) {
    while (v && v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
    // Null comes back only for a null argument: a by-reference VARIANT with a null pointer ends
    // the walk and is returned itself.
    return v;
}

// Converts into a local VARIANT, so the caller's argument keeps its type and value; a VT_I4 of 12
// arrives as "12".
CHLVString InText(VARIANT* arg) {
    VARIANT* v = Target(arg);
    if (!v) return CHLVString();
    hv::Variant text;
    if (FAILED(VariantChangeType(text.Get(), v, 0, VT_BSTR))) return CHLVString();
    return CHLVString(hv::Bstr(text->bstrVal).ToString().c_str());
}

// Text "17" gives 17. A failed conversion gives 0, which the database cannot tell from a real 0.
LONG InLong(VARIANT* arg) {
    VARIANT* v = Target(arg);
    if (!v) return 0;
    hv::Variant n;
    return SUCCEEDED(VariantChangeType(n.Get(), v, 0, VT_I4)) ? n->lVal : 0;
}

void OutLong(VARIANT* arg, LONG value) {
    VARIANT* v = Target(arg);
    if (!v) return;
    // A caller's LONG passed by reference is written in place and the VARIANT keeps its type; any
    // other type is replaced by a plain VT_I4.
    if (v->vt == (VT_BYREF | VT_I4) && v->plVal) {
        *v->plVal = value;
        return;
    }
    // Releases a string or object the VARIANT owned before the new value overwrites its pointer.
    VariantClear(v);
    v->vt = VT_I4;
    v->lVal = value;
}

// The database loads with the channels, after the server is offered: a call waits for that
// load (bounded) rather than answer from a list not read yet.
CDevices* Devices() {
    CProtocolMasterApp* app = GetProtocolMasterApp();
    if (!app) return nullptr;
    (void)app->GetChannels().IsLoaded();
    return &app->GetDevices();
}

}  // namespace

hv::ComPtr<CBusgateServerObject> CBusgateServerObject::Create() {
    hv::ComPtr<CBusgateServerObject> server;
    // The nothrow form gives null when memory is short, so the caller gets an empty pointer
    // instead of an exception.
    if (CBusgateServerObject* s = new (std::nothrow) CBusgateServerObject) server = s;
    return server;
}

CBusgateServerObject::~CBusgateServerObject() {
    opc::DebugLine("OPCServer destroy");
}

ULONG CBusgateServerObject::Release() {
    // At 0 the object may be gone once the base call returns, so only the local count is used
    // after it.
    const ULONG left = CKVRServerObject::Release();
    if (left == 0) opc::DebugLine("OPCServer destroyed");
    return left;
}

hv::ComPtr<OPCGroupBase> CBusgateServerObject::CreateGroup(LPCWSTR name, BOOL active, DWORD rate,
                                                           OPCHANDLE hClientGroup,
                                                           const LONG* pTimeBias,
                                                           const FLOAT* pPercentDeadband,
                                                           LCID lcid) {
    hv::ComPtr<OPCGroupBase> group;
    if (CBusgateGroup* g = new (std::nothrow) CBusgateGroup) group = g;
    if (!group) return nullptr;
    // The ComPtr already holds the group here, so a failed Create lets go of it on the way out.
    if (!group->Create(name, active, rate, hClientGroup, pTimeBias, pPercentDeadband, lcid,
                       m_pLink))
        return nullptr;
    return group;
}

// ---- IKVRDeviceMgtDisp ----

HRESULT CBusgateServerObject::DeviceMethod1(VARIANT* id, VARIANT* cfg, VARIANT* version,
                                            VARIANT* unit, VARIANT* type, VARIANT* error) {
    // Checked before Devices(), which may wait for the load: without this argument the database's
    // code has nowhere to go.
    if (!error) return E_INVALIDARG;
    CDevices* devices = Devices();
    if (!devices) return E_FAIL;
    LONG e = 0;
    const LONG hr = devices->AddDevice(InText(id), InLong(cfg), InLong(version), InLong(unit),
                                       InLong(type), &e);
    // Stored whether or not the call succeeded; the HRESULT goes back separately.
    OutLong(error, e);
    return hr;
}

HRESULT CBusgateServerObject::DeviceMethod2(VARIANT* id, VARIANT* cfg, VARIANT* version,
                                            VARIANT* unit, VARIANT* type, VARIANT* error) {
    if (!error) return E_INVALIDARG;
    CDevices* devices = Devices();
    if (!devices) return E_FAIL;
    LONG e = 0;
    const LONG hr = devices->RemoveDevice(InText(id), InLong(cfg), InLong(version), InLong(unit),
                                          InLong(type), &e);
    OutLong(error, e);
    return hr;
}

HRESULT CBusgateServerObject::DeviceMethod3(VARIANT* id, VARIANT* cfg, VARIANT* version,
                                            VARIANT* mode, VARIANT* dirty, VARIANT* mask,
                                            VARIANT* error) {
    if (!error) return E_INVALIDARG;
    CDevices* devices = Devices();
    if (!devices) return E_FAIL;
    LONG e = 0;
    const LONG hr = devices->SetDeviceCfg(InText(id), InLong(cfg), InLong(version), InLong(mode),
                                          InLong(dirty), InLong(mask), &e);
    // A failed call has no database answer of its own: its code stands in for it.
    OutLong(error, FAILED(hr) ? hr : e);
    // The caller must read the error argument: if SetDeviceCfg returns E_FAIL, error holds E_FAIL
    // and the call still returns S_OK. Only the two checks at the top return a failure.
    return S_OK;
}

HRESULT CBusgateServerObject::DeviceMethod4(VARIANT* unit, VARIANT* id, VARIANT* error) {
    if (!error) return E_INVALIDARG;
    CDevices* devices = Devices();
    if (!devices) return E_FAIL;
    LONG e = 0;
    // The unit selects the device and the id is the new value, the reverse of DeviceMethod6.
    const LONG hr = devices->ChangeDeviceId(InLong(unit), InText(id), &e);
    OutLong(error, e);
    return hr;
}

HRESULT CBusgateServerObject::DeviceMethod5(VARIANT* id, VARIANT* cfg, VARIANT* version,
                                            VARIANT* unit, VARIANT* type, VARIANT* mode,
                                            VARIANT* dirty, VARIANT* error) {
    // The id is not checked, as it is only an input: a null one is looked up as empty text.
    if (!cfg || !version || !unit || !type || !mode || !dirty || !error) return E_INVALIDARG;
    CDevices* devices = Devices();
    if (!devices) return E_FAIL;
    // Zeroed because all seven are copied out below even when the read fails.
    LONG c = 0, v = 0, u = 0, t = 0, m = 0, d = 0, e = 0;
    const LONG hr = devices->ReadDeviceId2(InText(id), &c, &v, &u, &t, &m, &d, &e);
    OutLong(cfg, c);
    OutLong(version, v);
    OutLong(unit, u);
    OutLong(type, t);
    OutLong(mode, m);
    OutLong(dirty, d);
    OutLong(error, e);
    return hr;
}

HRESULT CBusgateServerObject::DeviceMethod6(VARIANT* id, VARIANT* unit, VARIANT* error) {
    if (!error) return E_INVALIDARG;
    CDevices* devices = Devices();
    if (!devices) return E_FAIL;
    LONG e = 0;
    const LONG hr = devices->ChangeDeviceUnitId(InText(id), InLong(unit), &e);
    OutLong(error, e);
    return hr;
}

HRESULT CBusgateServerObject::DeviceMethod7(VARIANT* count, VARIANT* ids, VARIANT* error) {
    if (!count || !ids || !error) return E_INVALIDARG;
    CDevices* devices = Devices();
    if (!devices) return E_FAIL;
    LONG n = 0, e = 0;
    hv::Variant list;
    const LONG hr = devices->GetDeviceIds(&n, list.Get(), &e);
    OutLong(count, n);
    OutLong(error, e);
    if (VARIANT* target = Target(ids)) {
        // The order matters: free the caller's old content, copy the VARIANT bit by bit, then
        // reset the local one without freeing it. The list then has one owner; otherwise the
        // local's clean-up would free what the caller now holds.
        VariantClear(target);
        *target = *list.Get();  // handed over
        VariantInit(list.Get());
    }
    return hr;
}
