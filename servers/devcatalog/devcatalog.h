// devcatalog: the device database server, an in-process COM server with the one class
// KVRDeviceDbServer and its dual interface IKVRDeviceDbServer.
//
// Every method returns S_OK, or E_INVALIDARG for a null out pointer; the outcome of the
// database work comes back in the last out argument (0 or a negative HRESULT).
#pragma once

#include "platform/com/com.h"

// DEVCATALOGLib 1.0
inline constexpr GUID LIBID_DEVCATALOGLib = {
    0x06263DD5, 0x172C, 0x11D5, {0x9D, 0x4E, 0x00, 0x50, 0x04, 0x36, 0xF9, 0x4C}};
inline constexpr CLSID CLSID_KVRDeviceDbServer = {
    0x06263DE3, 0x172C, 0x11D5, {0x9D, 0x4E, 0x00, 0x50, 0x04, 0x36, 0xF9, 0x4C}};
inline constexpr IID IID_IKVRDeviceDbServer = {
    0x06263DE2, 0x172C, 0x11D5, {0x9D, 0x4E, 0x00, 0x50, 0x04, 0x36, 0xF9, 0x4C}};
inline constexpr IID DIID__IKVRDeviceDbServerEvents = {
    0x06263DE4, 0x172C, 0x11D5, {0x9D, 0x4E, 0x00, 0x50, 0x04, 0x36, 0xF9, 0x4C}};

// Clients that need this very version use the ".1" name; the name below without the number can
// stay the same when the class moves to a new version.
inline constexpr const char* kDeviceDbProgId = "OrvikVessonic.KVRDeviceDbServer.1";
inline constexpr const char* kDeviceDbVersionIndependentProgId = "OrvikVessonic.KVRDeviceDbServer";

// Late-bound clients call by these numbers, which run from 1 to 12 in the order of the interface's
// methods. A number must stay with its method, since a compiled client may hold it.
enum : DISPID {
    DISPID_DDB_READDEVICEID = 1,
    DISPID_DDB_READDEVICEDB = 2,
    DISPID_DDB_WRITEDEVICEDB = 3,
    DISPID_DDB_CLOSEDB = 4,
    DISPID_DDB_ADDDEVICEID = 5,
    DISPID_DDB_REMOVEDEVICEID = 6,
    DISPID_DDB_SETDEVICECFG = 7,
    DISPID_DDB_CHANGEDEVICEID = 8,
    DISPID_DDB_READDEVICEID2 = 9,
    DISPID_DDB_CHANGEDEVICEUNITID = 10,
    DISPID_DDB_GETDEVICEIDS = 11,
    DISPID_DDB_INITIALIZE = 12,
};

// Early-bound clients call through a method's position after those of IDispatch, so the order and
// the parameter lists below are fixed; an added or moved method needs a new interface with its own
// IID.
struct IKVRDeviceDbServer : IDispatch {
    static const IID& iid() { return IID_IKVRDeviceDbServer; }
    virtual HRESULT ReadDeviceId(BSTR DeviceID, LONG* pConfigurationCode, LONG* plVersion,
                                 LONG* pUnitID, LONG* pDeviceType, LONG* pError) = 0;
    virtual HRESULT ReadDeviceDb(BSTR DeviceID, LONG lDataType, LONG lDataAddress, VARIANT* pvValue,
                                 LONG* pError) = 0;
    virtual HRESULT WriteDeviceDb(BSTR Device, LONG lDataType, LONG lDataAddress, VARIANT* pvValue,
                                  LONG* pError) = 0;
    virtual HRESULT CloseDb(LONG* plError) = 0;
    virtual HRESULT AddDeviceId(BSTR DeviceID, LONG lConfigurationCode, LONG lVersion, LONG lUnitID,
                                LONG lDeviceType, LONG* plError) = 0;
    virtual HRESULT RemoveDeviceId(BSTR DeviceID, LONG lConfigurationCode, LONG lVersion,
                                   LONG lUnitID, LONG lDeviceType, LONG* plError) = 0;
    virtual HRESULT SetDeviceCfg(BSTR DeviceID, LONG lConfigurationCode, LONG lVersion,
                                 LONG lDeviceMode, LONG lDeviceDirty, LONG CfgMask,
                                 LONG* plError) = 0;
    // The unit number picks the device here and the BSTR is its new ID; ChangeDeviceUnitId works
    // the other way round.
    virtual HRESULT ChangeDeviceId(LONG lUnitID, BSTR NewDeviceID, LONG* plError) = 0;
    virtual HRESULT ReadDeviceId2(BSTR DeviceID, LONG* pConfigurationCode, LONG* plVersion,
                                  LONG* pUnitID, LONG* pDeviceType, LONG* pDeviceMode,
                                  LONG* plDeviceDirty, LONG* plError) = 0;
    virtual HRESULT ChangeDeviceUnitId(BSTR DeviceID, LONG UnitId, LONG* plError) = 0;
    virtual HRESULT GetDeviceIds(LONG* plCount, VARIANT* pDevices, LONG* plError) = 0;
    // Alone among these methods it has no error argument, so the HRESULT is the whole outcome a
    // client gets.
    virtual HRESULT Initialize(BSTR DataBaseName, BSTR TemplatePath, BSTR Protocol) = 0;

protected:
    // Protected and not virtual: a client cannot delete the object through this pointer and has to
    // end its use with Release.
    ~IKVRDeviceDbServer() = default;
};
