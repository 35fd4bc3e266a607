// The device database of devcatalog: device identities (DEVICEIDS) and the stored register
// values (DEVICEDATA holding, DEVICEDATAINP input registers) in one SQLite file, with the
// register definitions and value texts the values are kept in. One object per module; every
// operation runs on its caller's thread under the object's re-entrant lock.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <mutex>
#include <string>

#include "platform/com/com.h"
#include "platform/win/types.h"
#include "servers/common/dev_reg_file.h"
#include "servers/common/driver_loader.h"

// The servers' status for a unit id that belongs to a device of another type.
inline constexpr HRESULT DB_E_UNIT_OF_OTHER_TYPE = hr_(0xC0042097);
inline constexpr HRESULT DB_E_ABOVE_MAXIMUM = hr_(0xC0041063);
inline constexpr HRESULT DB_E_BELOW_MINIMUM = hr_(0xC0041064);

// A database file that is no database, and one that another process holds locked too long
// (Win32 ERROR_FILE_CORRUPT and ERROR_LOCK_VIOLATION).
inline constexpr HRESULT DB_E_FILE_CORRUPT = HRESULT_FROM_WIN32(1392);
inline constexpr HRESULT DB_E_LOCKED = HRESULT_FROM_WIN32(33);

inline constexpr LONG kDataKindInput = 1;    // DEVICEDATAINP
inline constexpr LONG kDataKindHolding = 2;  // DEVICEDATA

// Widths of the DEVICE_ID columns of the identity table and of the data tables.
inline constexpr size_t kDeviceIdWidth = 20;
inline constexpr size_t kDataIdWidth = 12;

// Sets LC_NUMERIC to "C" for the whole process: value texts use a decimal point.
void SetNumericLocaleC();

// The module's driver table, searchable by device-type number.
class CDeviceTypesDb : public CDeviceTypes {
public:
    // The driver of a device-type number (zuv stands for kzuv), loaded on first use; null for
    // a number without a name or a driver that does not load (tried again next time).
    CDeviceInfo* FindByNumber(int deviceType);
};

// What a register's definition gives the value conversions.
struct RegisterDefinition {
    VARTYPE vt = VT_I2;
    LONG isSigned = 1;
    double defaultValue = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
};

class CDeviceDataBase {
public:
    // moduleFolder gives the folder (with its trailing separator) that holds "Data/"; it is
    // asked on every open.
    CDeviceDataBase(std::function<std::string()> moduleFolder, CDeviceTypesDb& types);
    virtual ~CDeviceDataBase();
    CDeviceDataBase(const CDeviceDataBase&) = delete;
    CDeviceDataBase& operator=(const CDeviceDataBase&) = delete;

    HRESULT OpenDatabase(BOOL lock);
    HRESULT Initialize(const std::string& fileName, const std::string& templatePath,
                       const std::string& protocol);
    HRESULT CloseDb(BOOL lock);

    // ---- identities ----
    HRESULT ReadDeviceId(const std::string& id, LONG* configCode, LONG* version, LONG* unitId,
                         LONG* deviceType, BOOL lock);
    HRESULT ReadDeviceId2(const std::string& id, LONG* configCode, LONG* version, LONG* unitId,
                          LONG* deviceType, LONG* mode, LONG* dirty, BOOL lock);
    HRESULT AddDeviceId(const std::string& id, LONG configCode, LONG version, LONG unitId,
                        LONG deviceType);
    HRESULT RemoveDeviceId(const std::string& id, BOOL lock);
    HRESULT SetDeviceCfg(const std::string& id, LONG configCode, LONG version, LONG mode,
                         LONG dirty, LONG mask, BOOL lock);
    HRESULT ChangeDeviceId(LONG unitId, const std::string& newId);
    HRESULT ChangeDeviceUnitId(const std::string& id, LONG unitId);
    // *ids becomes a VT_ARRAY | VT_BSTR vector (lower bound 0) of *count IDs.
    HRESULT GetDeviceIds(LONG* count, VARIANT* ids, BOOL lock);

    // ---- device data ----
    HRESULT ReadDeviceDb(const std::string& id, LONG kind, LONG address, VARIANT* value, BOOL lock);
    HRESULT WriteDeviceDb(const std::string& id, LONG kind, LONG address, VARIANT* value,
                          BOOL lock);
    HRESULT InitDeviceDb(const std::string& id, LONG unitId, LONG version, LONG deviceType);
    HRESULT WriteVersionDb(const std::string& id, LONG version, LONG deviceType);

    // ---- register definitions and value texts ----
    // def holds the caller's presets; what is found overwrites them.
    HRESULT GetRegisterDefinition(const std::string& id, LONG version, LONG address,
                                  RegisterDefinition& def, LONG deviceType, LONG kind);
    static BOOL TextToVariant(const char* text, VARTYPE vt, LONG isSigned, VARIANT* out);
    // value is not changed; *asDouble (when given) receives the value as a double.
    static BOOL VariantToText(const VARIANT& value, VARTYPE vt, LONG isSigned, char* buffer,
                              size_t size, double* asDouble = nullptr);
    static BOOL IsConfigurationWrite(const std::string& id, LONG deviceType, LONG kind,
                                     LONG address);

    std::string GetDatabasePath() const;
    std::string GetDatabaseName() const;

    // Makes an empty database file with the three tables (a template for new installations).
    static HRESULT CreateDatabaseFile(const std::string& path);

private:
    struct IdentityRow {
        std::string id;
        LONG configCode = 0, version = 0, unitId = 0, deviceType = 0, mode = 0, dirty = 0;
    };
    // 0 with the row, E_FAIL for none, else the data-access failure.
    HRESULT LookupIdentity(const std::string& id, bool byUnit, LONG unitId, IdentityRow* row);
    HRESULT Connect();
    HRESULT RenameDataRows(const char* table, const std::string& oldId, const std::string& newId);

    std::function<std::string()> m_moduleFolder;
    CDeviceTypesDb& m_types;

    mutable std::recursive_mutex m_lock;  // guards every field below and the connection
    BOOL m_bOpen = FALSE;
    sqlite3* m_db = nullptr;
    std::string m_strFileName = "devices_bg.mdb";
    std::string m_strPath;
    std::string m_strTemplatePath;
    std::string m_strProtocol = "busgate";
    CDevRegFiles m_regFiles;
};
