// The server's client of the device database server: one stored device value read or written
// by late-bound calls, and the cache of device records the Modbus server keeps beside it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <span>

#include "platform/com/com.h"
#include "platform/com/comptr.h"
#include "platform/win/types.h"
#include "servers/common/hlv_string.h"

// The device database server's object and the dispatch ids the client calls.
inline constexpr const char16_t* DEVICE_DB_PROGID = u"OrvikVessonic.KVRDeviceDbServer";
inline constexpr DISPID DISPID_DEVICEDB_READ = 2;           // ReadDeviceDb
inline constexpr DISPID DISPID_DEVICEDB_WRITE = 3;          // WriteDeviceDb
inline constexpr DISPID DISPID_DEVICEDB_CLOSE = 4;          // CloseDb
inline constexpr DISPID DISPID_DEVICEDB_ADDID = 5;          // AddDeviceId
inline constexpr DISPID DISPID_DEVICEDB_REMOVEID = 6;       // RemoveDeviceId
inline constexpr DISPID DISPID_DEVICEDB_SETCFG = 7;         // SetDeviceCfg
inline constexpr DISPID DISPID_DEVICEDB_CHANGEID = 8;       // ChangeDeviceId
inline constexpr DISPID DISPID_DEVICEDB_READID2 = 9;        // ReadDeviceId2
inline constexpr DISPID DISPID_DEVICEDB_CHANGEUNITID = 10;  // ChangeDeviceUnitId
inline constexpr DISPID DISPID_DEVICEDB_GETIDS = 11;        // GetDeviceIds
inline constexpr DISPID DISPID_DEVICEDB_INITIALIZE = 12;    // Initialize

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

    // ---- device identities and the cache (busgate) ----
    // Every call below lower-cases the device id, connects first (its failure is returned
    // without a database call) and returns the call's result, a fault's code, or E_INVALIDARG
    // for a null out pointer; the database's own result arrives in *error. The cache follows a
    // call only when both the result and *error are not negative, unless said otherwise.

    LONG EnsureServer() { return Connect(); }
    // Once per process: Initialize with the three texts, then every stored device into the
    // cache. Marks the database as opened by this server and the list as loaded even when it
    // failed, so a second call returns 0 without calling the database.
    LONG LoadAll(const char* dbName, const char* templatePath, const char* protocol);
    // LoadAll once more, for a server whose first load failed (devcatalog did not start).
    LONG ReloadAll(const char* dbName, const char* templatePath, const char* protocol);
    BOOL IsLoaded();
    // A copy of the cached record (never calls the database); FALSE when none is cached. A
    // copy, because another thread may remove the record as soon as the lock is given up.
    BOOL FindDevice(const char* deviceId, CDevice* copy);
    // Caches a record for the id when there is none: the start values, then what the database
    // returns for it (zeros for a device it does not know). The record stays either way.
    LONG LoadDevice(const char* deviceId);
    LONG ReadDeviceId2(const char* deviceId, LONG* configCode, LONG* version, LONG* unitId,
                       LONG* deviceType, LONG* mode, LONG* dirty, LONG* error);
    // The database's own result of AddDeviceId is not used: the outcome is that of giving the
    // cached record of this unit id the new id, or else of loading the device.
    LONG AddDevice(const char* deviceId, LONG configCode, LONG version, LONG unitId,
                   LONG deviceType, LONG* error);
    // The record leaves the cache when the call succeeded, whatever *error says.
    LONG RemoveDevice(const char* deviceId, LONG configCode, LONG version, LONG unitId,
                      LONG deviceType, LONG* error);
    // Mask 2 stores the version, mask 4 the mode in the cached record.
    LONG SetDeviceCfg(const char* deviceId, LONG configCode, LONG version, LONG mode, LONG dirty,
                      LONG mask, LONG* error);
    // 0 and no change when the new id is already stored; otherwise renames the device of this
    // unit id, in the database and in the cache.
    LONG ChangeDeviceId(LONG unitId, const char* newDeviceId, LONG* error);
    LONG ChangeDeviceUnitId(const char* deviceId, LONG unitId, LONG* error);
    LONG GetDeviceIds(LONG* count, VARIANT* ids, LONG* error);
    // The first cached record with this unit id moves to the new id: 0, or E_FAIL for none.
    LONG RenameByUnitId(LONG unitId, const char* newDeviceId);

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
    BOOL m_bLoaded = FALSE;

private:
    LONG Call(DISPID id, std::span<VARIANT> args);
    LONG CallValue(DISPID id, CHLVString& deviceId, LONG dataType, LONG dataAddress, VARIANT* value,
                   LONG* error);
};
