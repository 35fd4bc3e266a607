// The server's client of the device database server: one stored device value read or written
// by late-bound calls, and the cache of device records the Modbus server keeps beside it.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/com/com.h"
#include "platform/com/comptr.h"
#include "platform/win/types.h"
#include "servers/common/hlv_string.h"

// The device database server's object and the dispatch ids the client calls.
inline constexpr const char16_t* DEVICE_DB_PROGID = u"OrvikVessonic.KVRDeviceDbServer";
inline constexpr DISPID DISPID_DEVICEDB_READ = 2;   // ReadDeviceDb
inline constexpr DISPID DISPID_DEVICEDB_WRITE = 3;  // WriteDeviceDb
inline constexpr DISPID DISPID_DEVICEDB_CLOSE = 4;  // CloseDb

// One device as the database knows it.
class CDevice {
public:
    CDevice() = default;
    virtual ~CDevice();

    // 0 normal (reads and writes), 1 blocked, 2 commands and writes only, 3 reads only; any
    // other mode is stored and leaves the two flags as they are.
    void SetMode(LONG mode);

    LONG m_nMode = 0;
    CHLVString m_strDeviceId;
    DWORD m_nVersion = 0;
    LONG m_nDeviceType = 17;
    LONG m_nUnitId = 0;
    BOOL m_bReadsAllowed = TRUE;
    BOOL m_bWritesAllowed = TRUE;
};

class CDevices {
public:
    CDevices();
    virtual ~CDevices();
    CDevices(const CDevices&) = delete;
    CDevices& operator=(const CDevices&) = delete;

    // Creates the database object on first use (any activation context). 0, or the failure
    // of the creation (E_FAIL when no dispatch interface resulted). A failed creation is tried
    // again by the next call.
    LONG Connect();
    // The stored value of dataAddress for the device (data type 2 holding, 1 input registers)
    // into *value, the database's own result into *error. deviceId is lower-cased in place.
    // Returns the connection's or the call's result; a fault the database raises is returned
    // as its code. E_INVALIDARG for a null value or error.
    LONG ReadDeviceDb(CHLVString& deviceId, LONG dataType, LONG dataAddress, VARIANT* value,
                      LONG* error);
    // Stores *value for the device and data address; the same conventions.
    LONG WriteDeviceDb(CHLVString& deviceId, LONG dataType, LONG dataAddress, VARIANT* value,
                       LONG* error);
    // For a database this server opened: closes it (CloseDb, then a 1000 ms pause before the
    // object is released). Empties the device cache in any case. The CloseDb call's result.
    LONG Close();

    // Set by a server that opened a database (only such a database is closed).
    void SetDatabaseOpened(BOOL opened);
    BOOL IsDatabaseOpened();
    BOOL IsConnected();

protected:
    // Serialises every operation, the database call included, so that calls from several
    // threads reach the database one at a time. Re-entrant: derived operations nest.
    std::recursive_mutex m_lock;
    hv::ComPtr<IDispatch> m_pDispatch;
    std::map<CHLVString, std::unique_ptr<CDevice>> m_devices;  // by lower-case device id
    BOOL m_bDbOpened = FALSE;

private:
    LONG CallValue(DISPID id, CHLVString& deviceId, LONG dataType, LONG dataAddress, VARIANT* value,
                   LONG* error);
};
