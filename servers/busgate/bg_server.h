// busgate's OPC server object: the framework's server object whose groups are busgate's and
// whose device-management interface is served by the server's device database client.
#pragma once

#include "platform/com/comptr.h"
#include "servers/framework/server_disp.h"

#pragma GCC visibility push(hidden)

class CBusgateServerObject final : public CKVRServerObject {
public:
    // A new server object with one reference (null when memory is short).
    static hv::ComPtr<CBusgateServerObject> Create();

    ULONG Release() override;

    hv::ComPtr<OPCGroupBase> CreateGroup(LPCWSTR name, BOOL active, DWORD rate,
                                         OPCHANDLE hClientGroup, const LONG* pTimeBias,
                                         const FLOAT* pPercentDeadband, LCID lcid) override;

    // ---- IKVRDeviceMgtDisp, in slot order ----
    // AddDeviceId (device id, configuration code, version, unit id, device type, out error)
    HRESULT DeviceMethod1(VARIANT* id, VARIANT* cfg, VARIANT* version, VARIANT* unit, VARIANT* type,
                          VARIANT* error) override;
    // RemoveDeviceId (the same arguments)
    HRESULT DeviceMethod2(VARIANT* id, VARIANT* cfg, VARIANT* version, VARIANT* unit, VARIANT* type,
                          VARIANT* error) override;
    // SetDeviceCfg (device id, configuration code, version, mode, dirty flag, mask, out error):
    // S_OK whatever the database says; its answer is in the error.
    HRESULT DeviceMethod3(VARIANT* id, VARIANT* cfg, VARIANT* version, VARIANT* mode,
                          VARIANT* dirty, VARIANT* mask, VARIANT* error) override;
    // ChangeDeviceId (unit id, new device id, out error)
    HRESULT DeviceMethod4(VARIANT* unit, VARIANT* id, VARIANT* error) override;
    // ReadDeviceId2 (device id, out configuration code, version, unit id, device type, mode,
    // dirty flag, error)
    HRESULT DeviceMethod5(VARIANT* id, VARIANT* cfg, VARIANT* version, VARIANT* unit, VARIANT* type,
                          VARIANT* mode, VARIANT* dirty, VARIANT* error) override;
    // ChangeDeviceUnitId (device id, new unit id, out error)
    HRESULT DeviceMethod6(VARIANT* id, VARIANT* unit, VARIANT* error) override;
    // GetDeviceIds (out count, out device id list, out error)
    HRESULT DeviceMethod7(VARIANT* count, VARIANT* ids, VARIANT* error) override;

private:
    CBusgateServerObject() = default;
    ~CBusgateServerObject() override;
};

#pragma GCC visibility pop
