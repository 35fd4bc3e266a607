/*
 * Keeps device identities and their register values in an SQLite file, which is opened on first
 * use and copied from a template folder when it is missing. Initialize only records the names, so
 * it has to come before the first operation that opens the file. Value reads and writes first
 * fetch the identity, use its version and type to find the register's definition, and then convert
 * between VARIANT and stored text. A register without a row stands for its default value. The
 * operations share one connection and one recursive mutex, so they can call each other while
 * holding the lock.
 */
#include "servers/devcatalog/device_db.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/win/paths.h"
#include "servers/common/app_utils.h"
#include "servers/common/device_types.h"
#include "servers/common/reg_types_map.h"
#include "servers/common/text_utils.h"

namespace {

// SQLite keeps retrying a file locked by another connection for up to 10 seconds before it reports
// SQLITE_BUSY; the calling operation holds the database mutex during that wait.
constexpr int kBusyTimeoutMs = 10000;
constexpr LONG kDeviceIdListSize = 5000;

// Data rows are keyed on the identity's whole ID: a cut ID would merge the rows of two
// devices whose IDs share their first 12 characters.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS DEVICEIDS ("
    " DEVICE_ID CHAR(20) NOT NULL COLLATE NOCASE PRIMARY KEY,"
    " CONFIG_CODE INTEGER, VERSION INTEGER, SERIAL_NUMBER INTEGER, DEVICE_TYPE INTEGER,"
    " DEVICE_MODE INTEGER, DEVICE_DIRTY INTEGER);"
    "CREATE TABLE IF NOT EXISTS DEVICEDATA ("
    " DEVICE_ID CHAR(12) NOT NULL COLLATE NOCASE, DATA_ADDRESS INTEGER NOT NULL,"
    " DATA_VALUE CHAR(12));"
    "CREATE UNIQUE INDEX IF NOT EXISTS DEVICEDATA_KEY ON DEVICEDATA (DEVICE_ID, DATA_ADDRESS);"
    "CREATE TABLE IF NOT EXISTS DEVICEDATAINP ("
    " DEVICE_ID CHAR(12) NOT NULL COLLATE NOCASE, DATA_ADDRESS INTEGER NOT NULL,"
    " DATA_VALUE CHAR(12));"
    "CREATE UNIQUE INDEX IF NOT EXISTS DEVICEDATAINP_KEY ON DEVICEDATAINP"
    " (DEVICE_ID, DATA_ADDRESS);";

HRESULT FromSqlite(int rc) {
    // The low byte is the primary result code; extended codes add detail above it.
    // SQLITE_BUSY_SNAPSHOT is 517, that is 2 * 256 + 5, so it is handled as 5, SQLITE_BUSY.
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return S_OK;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return DB_E_LOCKED;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return DB_E_FILE_CORRUPT;
        case SQLITE_CANTOPEN:
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return E_ACCESSDENIED;
        case SQLITE_FULL:
            return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
        case SQLITE_NOMEM:
            return E_OUTOFMEMORY;
        default:
            return E_FAIL;
    }
}

// One prepared statement; every value from outside goes in as a bound parameter.
class Stmt {
public:
    // The first failure is kept in m_rc, and the later Bind and Step calls pass it through without
    // touching the statement. A chain of calls therefore needs just one check at its end, and a
    // null db ends as SQLITE_MISUSE.
    Stmt(sqlite3* db, const char* sql) {
        m_rc = db ? sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) : SQLITE_MISUSE;
    }
    // Finalizing a null statement does nothing. A prepared one must be gone before its connection
    // is closed, or sqlite3_close refuses, so a Stmt must not outlive the operation that made it.
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // Parameters count from 1. SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary
    // string can be bound and may be gone before Step runs.
    Stmt& Bind(int i, const std::string& text) {
        if (m_rc == SQLITE_OK)
            m_rc = sqlite3_bind_text(m_stmt, i, text.c_str(), static_cast<int>(text.size()),
                                     SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& Bind(int i, LONG value) {
        if (m_rc == SQLITE_OK) m_rc = sqlite3_bind_int64(m_stmt, i, value);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or the failure.
    int Step() {
        // After SQLITE_DONE the statement is not stepped again: sqlite3_step would start it over,
        // and a finished INSERT or UPDATE would run a second time.
        if (m_rc != SQLITE_OK && m_rc != SQLITE_ROW) return m_rc;
        m_rc = sqlite3_step(m_stmt);
        return m_rc;
    }
    // S_OK when a statement without rows ran.
    HRESULT Exec() {
        const int rc = Step();
        return rc == SQLITE_DONE || rc == SQLITE_ROW ? S_OK : FromSqlite(rc);
    }
    HRESULT Error() const { return FromSqlite(m_rc); }
    bool IsNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }
    // A NULL column reads as 0, and a larger stored integer is narrowed to the width of LONG.
    LONG Long(int col) const { return static_cast<LONG>(sqlite3_column_int64(m_stmt, col)); }
    // The text with its trailing blanks removed.
    std::string Text(int col) const {
        // SQLite returns a null pointer for NULL, which becomes an empty string here. Its buffer
        // is valid only until the next step or finalize, hence the copy.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
        std::string s(p ? p : "");
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

// The lock of an operation whose caller asked for it.
class OptionalLock {
public:
    // With take FALSE the mutex is left alone, and the destructor releases only what was taken. A
    // caller that passes FALSE must already hold the mutex, because the shared connection is used
    // without any other guard.
    OptionalLock(std::recursive_mutex& m, BOOL take) : m_lock(m, std::defer_lock) {
        if (take) m_lock.lock();
    }

private:
    std::unique_lock<std::recursive_mutex> m_lock;
};

// Every kind other than holding maps to the input table, so ReadDeviceDb and WriteDeviceDb reject
// unknown kinds before they come here.
const char* TableOf(LONG kind) {
    return kind == kDataKindHolding ? "DEVICEDATA" : "DEVICEDATAINP";
}

// Truncation toward zero without the undefined behaviour of an out-of-range cast.
long long TruncToInt64(double d) {
    // NaN and the infinities have no whole part and give 0; -3.7 gives -3.
    if (!std::isfinite(d)) return 0;
    // The limit of 9.2e18 lies a little below 2^63, about 9.223e18, so the constant itself still
    // fits the type.
    if (d >= 9.2e18) return static_cast<long long>(9.2e18);
    if (d <= -9.2e18) return static_cast<long long>(-9.2e18);
    return static_cast<long long>(d);
}

// The value as a double, as the first stage of the text conversion takes it; false for a
// VARIANT type it does not know.
bool ValueAsDouble(const VARIANT& v, double* out) {
    switch (v.vt) {
        case VT_I2:
            *out = v.iVal;
            return true;
        case VT_UI2:
            *out = v.uiVal;
            return true;
        case VT_I4:
            *out = v.lVal;
            return true;
        case VT_UI4:
            *out = v.ulVal;
            return true;
        case VT_R4: {
            // A single enters with the six digits "%g" shows.
            char text[64];
            // The single 0.1 is 0.100000001490116 as a double; through the text "0.1" it becomes
            // the double nearest 0.1, so that comparing it with a default or a limit of 0.1 finds
            // them equal.
            std::snprintf(text, sizeof text, "%g", static_cast<double>(v.fltVal));
            *out = std::strtod(text, nullptr);
            return true;
        }
        case VT_R8:
            *out = v.dblVal;
            return true;
        default:
            return false;
    }
}

// The device-type name of an ID: the fifth token when "." is a token of its own.
std::string DeviceTypeOfId(const std::string& id) {
    // "1.2.ABC" gives "1", ".", "2", ".", "ABC", and the fifth token is "ABC". Empty parts add no
    // token: "1..X" has four tokens and so yields an empty name. A blank ends a token without
    // becoming one.
    std::vector<std::string> tokens;
    std::string current;
    for (char c : id) {
        if (c == '.' || c == ' ') {
            if (!current.empty()) tokens.push_back(current);
            current.clear();
            if (c == '.') tokens.emplace_back(".");
        } else {
            current += c;
        }
    }
    if (!current.empty()) tokens.push_back(current);
    return tokens.size() >= 5 ? tokens[4] : std::string();
}

}  // namespace

// The setting holds for the whole process. snprintf and strtod take their decimal sign from it:
// under a locale with a decimal comma VariantToText would write "1,5" into the database. It has to
// be in force before any value is converted.
void SetNumericLocaleC() {
    std::setlocale(LC_NUMERIC, "C");
}

CDeviceInfo* CDeviceTypesDb::FindByNumber(int deviceType) {
    CHLVString name;
    // A number without a name and a name that cannot be loaded both end as null, which
    // GetRegisterDefinition reports as DRV_E_UNKNOWN_DEVICE_TYPE.
    if (!DeviceTypeName(deviceType, name)) return nullptr;
    CDeviceInfo* info = nullptr;
    WORD index = 0;
    if (!FindOrLoad(name, &info, &index, TRUE)) return nullptr;
    return info;
}

// Nothing is opened here. The folder function is kept and called at the opening, so it must stay
// callable for as long as this object is used.
CDeviceDataBase::CDeviceDataBase(std::function<std::string()> moduleFolder, CDeviceTypesDb& types)
    : m_moduleFolder(std::move(moduleFolder)), m_types(types) {}

CDeviceDataBase::~CDeviceDataBase() {
    // Taking the lock makes destruction wait for an operation that is still running in another
    // thread.
    CloseDb(TRUE);
}

std::string CDeviceDataBase::GetDatabasePath() const {
    std::lock_guard lock(m_lock);
    // A copy is returned, because the member may change as soon as the lock is released.
    // OpenDatabase sets the path, so after a new Initialize it still names the earlier file until
    // the next opening.
    return m_strPath;
}

std::string CDeviceDataBase::GetDatabaseName() const {
    std::lock_guard lock(m_lock);
    return m_strFileName;
}

HRESULT CDeviceDataBase::CreateDatabaseFile(const std::string& path) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(hv::ToPosixPath(path).c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The schema creates just what is missing, so an existing database given here keeps its rows.
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    // sqlite3_open_v2 can hand back a handle even when it fails, so the close is needed on both
    // paths; closing null does nothing.
    sqlite3_close(db);
    return FromSqlite(rc);
}

HRESULT CDeviceDataBase::Connect() {
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    sqlite3* db = nullptr;
    // Never created here: a missing file comes from the templates or is an error.
    int rc = sqlite3_open_v2(m_strPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        // Set before the first statement, so that the switch of the journal mode and the schema
        // already wait for other users of the file.
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        // The first read of the file: a file that is no database fails here, untouched.
        rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    }
    // Run at every opening, which gives a file copied from a template any table or index it lacks.
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        return FromSqlite(rc);
    }
    // The member is set only after every step succeeded, so a connection in m_db has its schema in
    // place and m_bOpen never marks a half-prepared file as open.
    m_db = db;
    m_bOpen = TRUE;
    return S_OK;
}

HRESULT CDeviceDataBase::OpenDatabase(BOOL lock) {
    OptionalLock guard(m_lock, lock);
    // Each operation calls this under its own lock before it touches m_db; once the file is open
    // the call costs no more than this test.
    if (m_bOpen) return S_OK;
    std::string folder = m_moduleFolder ? m_moduleFolder() : std::string();
    m_strPath = hv::ToPosixPath(folder + "Data\\" + m_strFileName);
    std::error_code ec;
    const bool exists = std::filesystem::is_regular_file(m_strPath, ec);
    HRESULT first = exists ? Connect() : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (SUCCEEDED(first)) return S_OK;
    // Without templates an existing file that did not open reports its own error, and a missing
    // file reports E_FAIL.
    if (m_strTemplatePath.empty()) return exists ? first : E_FAIL;
    // The result is not checked because the folder usually exists already; if it cannot be made,
    // the copy below fails.
    CreateDirectoryA(hv::ToPosixPath(folder + "Data").c_str(), nullptr);
    // TRUE forbids overwriting. A file that exists but did not open, because it is locked or
    // damaged, is never replaced by a template; the copy fails and the caller gets the first
    // error.
    if (!CopyFileFromSearchPath(m_strTemplatePath.c_str(), m_strFileName.c_str(), m_strPath.c_str(),
                                TRUE))
        return first;
    return Connect();
}

HRESULT CDeviceDataBase::Initialize(const std::string& fileName, const std::string& templatePath,
                                    const std::string& protocol) {
    // Short, and never waits for the database itself beyond an operation in progress.
    std::lock_guard lock(m_lock);
    // The new names count from the next opening on. A connection that is open stays on its file
    // until CloseDb.
    m_strFileName = fileName;
    m_strTemplatePath = templatePath;
    m_strProtocol = protocol;
    return S_OK;
}

HRESULT CDeviceDataBase::CloseDb(BOOL lock) {
    OptionalLock guard(m_lock, lock);
    if (!m_db) {
        m_bOpen = FALSE;
        return S_OK;
    }
    const int rc = sqlite3_close(m_db);
    m_db = nullptr;
    // With the flag cleared, the next operation opens the file again through OpenDatabase.
    m_bOpen = FALSE;
    return FromSqlite(rc);
}

// ---- identities ----

HRESULT CDeviceDataBase::LookupIdentity(const std::string& id, bool byUnit, LONG unitId,
                                        IdentityRow* row) {
    // With byUnit set only unitId is used, otherwise only id, so callers pass an empty string or 0
    // for the other. row has a meaning only when S_OK comes back, since it is filled before the
    // last check.
    Stmt q(m_db, byUnit ? "SELECT DEVICE_ID, CONFIG_CODE, VERSION, SERIAL_NUMBER, DEVICE_TYPE,"
                          " DEVICE_MODE, DEVICE_DIRTY FROM DEVICEIDS WHERE SERIAL_NUMBER = ?1"
                        : "SELECT DEVICE_ID, CONFIG_CODE, VERSION, SERIAL_NUMBER, DEVICE_TYPE,"
                          " DEVICE_MODE, DEVICE_DIRTY FROM DEVICEIDS WHERE DEVICE_ID = ?1");
    if (byUnit)
        q.Bind(1, unitId);
    else
        q.Bind(1, id);
    const int rc = q.Step();
    // No row gives E_FAIL. AddDeviceId, ChangeDeviceId and ChangeDeviceUnitId take that code as
    // "not in use" and go on, while they return other failures such as DB_E_LOCKED to their
    // caller.
    if (rc == SQLITE_DONE) return E_FAIL;
    if (rc != SQLITE_ROW) return FromSqlite(rc);
    if (q.IsNull(0)) return E_FAIL;
    row->id = q.Text(0);
    row->configCode = q.Long(1);
    row->version = q.Long(2);
    row->unitId = q.Long(3);
    row->deviceType = q.Long(4);
    row->mode = q.Long(5);
    row->dirty = q.Long(6);
    // The query ignores letter case; the identity does not.
    if (byUnit ? row->unitId != unitId : row->id != id) return E_FAIL;
    return S_OK;
}

HRESULT CDeviceDataBase::ReadDeviceId(const std::string& id, LONG* configCode, LONG* version,
                                      LONG* unitId, LONG* deviceType, BOOL lock) {
    // The two extra columns are read and dropped, so both reads follow the same path.
    LONG mode = 0, dirty = 0;
    return ReadDeviceId2(id, configCode, version, unitId, deviceType, &mode, &dirty, lock);
}

HRESULT CDeviceDataBase::ReadDeviceId2(const std::string& id, LONG* configCode, LONG* version,
                                       LONG* unitId, LONG* deviceType, LONG* mode, LONG* dirty,
                                       BOOL lock) {
    OptionalLock guard(m_lock, lock);
    if (HRESULT hr = OpenDatabase(FALSE); FAILED(hr)) return hr;
    // The six out pointers must all be valid; they are written only after the row was found, and
    // on failure they keep their old contents.
    IdentityRow row;
    if (HRESULT hr = LookupIdentity(id, false, 0, &row); FAILED(hr)) return hr;
    *configCode = row.configCode;
    *version = row.version;
    *unitId = row.unitId;
    *deviceType = row.deviceType;
    *mode = row.mode;
    *dirty = row.dirty;
    return S_OK;
}

HRESULT CDeviceDataBase::AddDeviceId(const std::string& id, LONG configCode, LONG version,
                                     LONG unitId, LONG deviceType) {
    std::lock_guard lock(m_lock);
    if (HRESULT hr = OpenDatabase(FALSE); FAILED(hr)) return hr;
    if (id.empty() || id.size() > kDeviceIdWidth) return E_INVALIDARG;
    IdentityRow row;
    HRESULT hr = LookupIdentity(id, false, 0, &row);
    // Adding a known ID again with the same type succeeds and changes nothing: the stored
    // configuration code, version and unit stay, whatever was passed in.
    if (SUCCEEDED(hr)) return row.deviceType == deviceType ? S_OK : E_FAIL;
    if (hr != E_FAIL) return hr;
    // Unit 0 means that no unit number is known. Any number of devices may have it, so it is not
    // looked up.
    if (unitId != 0) {
        hr = LookupIdentity(std::string(), true, unitId, &row);
        if (SUCCEEDED(hr)) {
            if (row.deviceType != deviceType) return DB_E_UNIT_OF_OTHER_TYPE;
            // A known unit of the same type under a new ID is the same device renamed: its row and
            // its data are kept, and configCode and version are not applied. The mutex is
            // recursive, so ChangeDeviceId can lock it again.
            return ChangeDeviceId(unitId, id);
        }
        if (hr != E_FAIL) return hr;
    }
    Stmt ins(m_db,
             "INSERT INTO DEVICEIDS (DEVICE_ID, CONFIG_CODE, VERSION, SERIAL_NUMBER, DEVICE_TYPE,"
             " DEVICE_MODE, DEVICE_DIRTY) VALUES (?1, ?2, ?3, ?4, ?5, 0, 0)");
    ins.Bind(1, id).Bind(2, configCode).Bind(3, version).Bind(4, unitId).Bind(5, deviceType);
    hr = ins.Exec();
    // The identity must be stored first, because each register write looks it up. A new device has
    // mode 0, so these writes do not mark it dirty. Their outcome does not change the result of
    // the add.
    if (SUCCEEDED(hr)) InitDeviceDb(id, unitId, version, deviceType);
    return hr;
}

HRESULT CDeviceDataBase::RemoveDeviceId(const std::string& id, BOOL lock) {
    OptionalLock guard(m_lock, lock);
    if (HRESULT hr = OpenDatabase(FALSE); FAILED(hr)) return hr;
    IdentityRow row;
    // The DELETE statements ignore letter case, but this lookup does not: "1.2.abc" does not
    // remove a device stored as "1.2.ABC".
    if (HRESULT hr = LookupIdentity(id, false, 0, &row); FAILED(hr)) return hr;
    // All or nothing: a device never loses its identity but keeps half its data.
    if (HRESULT hr = Stmt(m_db, "BEGIN IMMEDIATE").Exec(); FAILED(hr)) return hr;
    // BEGIN IMMEDIATE has already taken the write lock, so a database busy elsewhere is reported
    // before anything is deleted.
    HRESULT hr = Stmt(m_db, "DELETE FROM DEVICEIDS WHERE DEVICE_ID = ?1").Bind(1, id).Exec();
    if (SUCCEEDED(hr))
        hr = Stmt(m_db, "DELETE FROM DEVICEDATA WHERE DEVICE_ID = ?1").Bind(1, id).Exec();
    if (SUCCEEDED(hr))
        hr = Stmt(m_db, "DELETE FROM DEVICEDATAINP WHERE DEVICE_ID = ?1").Bind(1, id).Exec();
    if (SUCCEEDED(hr)) hr = Stmt(m_db, "COMMIT").Exec();
    // A COMMIT that failed comes here as well. The transaction must not stay open, because the
    // next BEGIN on this connection would fail inside it. hr keeps the first error.
    if (FAILED(hr)) Stmt(m_db, "ROLLBACK").Exec();
    return hr;
}

HRESULT CDeviceDataBase::SetDeviceCfg(const std::string& id, LONG configCode, LONG version,
                                      LONG mode, LONG dirty, LONG mask, BOOL lock) {
    OptionalLock guard(m_lock, lock);
    if (HRESULT hr = OpenDatabase(FALSE); FAILED(hr)) return hr;
    IdentityRow row;
    if (HRESULT hr = LookupIdentity(id, false, 0, &row); FAILED(hr)) return hr;
    // Each bit of mask releases one column, and the others are written back as they were read.
    // WriteDeviceDb passes mask 8 with dirty 1, which changes DEVICE_DIRTY alone and ignores the
    // zeros in the other arguments.
    if (mask & 1) row.configCode = configCode;
    if (mask & 2) row.version = version;
    if (mask & 4) row.mode = mode;
    if (mask & 8) row.dirty = dirty;
    Stmt upd(m_db,
             "UPDATE DEVICEIDS SET CONFIG_CODE = ?2, VERSION = ?3, DEVICE_MODE = ?4,"
             " DEVICE_DIRTY = ?5 WHERE DEVICE_ID = ?1");
    upd.Bind(1, row.id).Bind(2, row.configCode).Bind(3, row.version).Bind(4, row.mode);
    upd.Bind(5, row.dirty);
    const HRESULT hr = upd.Exec();
    // The version registers follow only a version that was stored.
    if (SUCCEEDED(hr) && (mask & 2)) WriteVersionDb(row.id, version, row.deviceType);
    return hr;
}

HRESULT CDeviceDataBase::RenameDataRows(const char* table, const std::string& oldId,
                                        const std::string& newId) {
    // A table name cannot be a bound parameter, so it is joined into the text; the callers pass
    // only the two fixed names. The IDs are bound.
    std::string sql = std::string("UPDATE ") + table + " SET DEVICE_ID = ?2 WHERE DEVICE_ID = ?1";
    return Stmt(m_db, sql.c_str()).Bind(1, oldId).Bind(2, newId).Exec();
}

HRESULT CDeviceDataBase::ChangeDeviceId(LONG unitId, const std::string& newId) {
    std::lock_guard lock(m_lock);
    if (HRESULT hr = OpenDatabase(FALSE); FAILED(hr)) return hr;
    if (newId.empty() || newId.size() > kDeviceIdWidth) return E_INVALIDARG;
    IdentityRow row;
    HRESULT hr = LookupIdentity(newId, false, 0, &row);
    // Renaming a device to the ID it already has fails here too. An ID that differs only in letter
    // case passes this test; if it belongs to another device, the primary key stops the UPDATE and
    // everything is rolled back.
    if (SUCCEEDED(hr)) return E_FAIL;
    if (hr != E_FAIL) return hr;
    if (HRESULT found = LookupIdentity(std::string(), true, unitId, &row); FAILED(found))
        return found;
    // Kept exactly as stored, since the data rows are found by this text after the identity row
    // has changed.
    const std::string oldId = row.id;
    if (HRESULT begin = Stmt(m_db, "BEGIN IMMEDIATE").Exec(); FAILED(begin)) return begin;
    hr = Stmt(m_db, "UPDATE DEVICEIDS SET DEVICE_ID = ?2 WHERE DEVICE_ID = ?1")
             .Bind(1, oldId)
             .Bind(2, newId)
             .Exec();
    // The data rows move with the identity in the same transaction, so no row is left behind
    // under the old ID.
    if (SUCCEEDED(hr)) hr = RenameDataRows("DEVICEDATA", oldId, newId);
    if (SUCCEEDED(hr)) hr = RenameDataRows("DEVICEDATAINP", oldId, newId);
    if (SUCCEEDED(hr)) hr = Stmt(m_db, "COMMIT").Exec();
    if (FAILED(hr)) Stmt(m_db, "ROLLBACK").Exec();
    return hr;
}

HRESULT CDeviceDataBase::ChangeDeviceUnitId(const std::string& id, LONG unitId) {
    std::lock_guard lock(m_lock);
    if (HRESULT hr = OpenDatabase(FALSE); FAILED(hr)) return hr;
    IdentityRow row;
    if (HRESULT hr = LookupIdentity(id, false, 0, &row); FAILED(hr)) return hr;
    // A positive unit number may belong to one device only, while 0 and negative numbers can be
    // shared. Finding the device itself counts as taken too, so setting the number it already has
    // returns E_FAIL.
    if (unitId > 0) {
        IdentityRow other;
        HRESULT hr = LookupIdentity(std::string(), true, unitId, &other);
        if (SUCCEEDED(hr)) return E_FAIL;
        if (hr != E_FAIL) return hr;
    }
    HRESULT hr = Stmt(m_db, "UPDATE DEVICEIDS SET SERIAL_NUMBER = ?2 WHERE DEVICE_ID = ?1")
                     .Bind(1, row.id)
                     .Bind(2, unitId)
                     .Exec();
    if (SUCCEEDED(hr)) {
        VARIANT v;
        v.vt = VT_UI2;
        // Holding register 1 carries the low 16 bits of the unit number: 70000 is stored there as
        // 4464, while SERIAL_NUMBER keeps the whole value.
        v.uiVal = static_cast<USHORT>(unitId & 0xFFFF);
        WriteDeviceDb(row.id, kDataKindHolding, 1, &v, TRUE);
    }
    return hr;
}

HRESULT CDeviceDataBase::GetDeviceIds(LONG* count, VARIANT* ids, BOOL lock) {
    *count = 0;
    // VariantInit does not release what the VARIANT held, so the caller passes one that owns
    // nothing.
    VariantInit(ids);
    std::vector<std::string> found;
    {
        // The lock covers just the query; the array is built from the copied IDs after it has been
        // released.
        OptionalLock guard(m_lock, lock);
        // A database that cannot be opened leaves the list empty, and the call goes on to return
        // an array without elements.
        if (SUCCEEDED(OpenDatabase(FALSE))) {
            Stmt q(m_db, "SELECT DEVICE_ID FROM DEVICEIDS ORDER BY rowid");
            // A failure during the walk keeps what was gathered.
            while (q.Step() == SQLITE_ROW)
                if (!q.IsNull(0)) found.push_back(q.Text(0));
        }
    }
    // At least the 5000 slots the callers expect; more when the table holds more.
    const ULONG slots =
        static_cast<ULONG>(found.size() > kDeviceIdListSize ? found.size() : kDeviceIdListSize);
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, slots);
    if (!array) return E_OUTOFMEMORY;
    for (size_t i = 0; i < found.size(); ++i)
        hv::SafeArray::SetElement(array, static_cast<LONG>(i), hv::Bstr(found[i]));
    SAFEARRAYBOUND bound{static_cast<ULONG>(found.size()), 0};
    // Cuts the array to the IDs found: three devices leave elements 0 to 2 of the 5000 slots.
    const HRESULT hr = SafeArrayRedim(array, &bound);
    // The array goes to the caller even when the cut failed, so that VariantClear on ids frees it;
    // the count is then 0.
    ids->vt = VT_ARRAY | VT_BSTR;
    ids->parray = array;
    *count = SUCCEEDED(hr) ? static_cast<LONG>(found.size()) : 0;
    return hr;
}

// ---- register definitions and value texts ----

HRESULT CDeviceDataBase::GetRegisterDefinition(const std::string& id, LONG version, LONG address,
                                               RegisterDefinition& def, LONG deviceType,
                                               LONG kind) {
    // Two sources are tried in turn: the register file for the type name in the ID and this
    // version, then the driver of the numeric device type. The driver is asked when the file or
    // the register in it is not found.
    const std::string typeName = DeviceTypeOfId(id);
    const CHLVString path = MakeDevRegFilePath(typeName.c_str(), static_cast<DWORD>(version));
    CDevRegFile* file = m_regFiles.FindOrCreate(path, false);
    CRegisterInfo* info = nullptr;
    if (file &&
        file->GetRegister(kind == kDataKindHolding ? kRegKindHolding : kRegKindInput, address,
                          &info) &&
        info) {
        def.vt = info->m_vt;
        def.isSigned = info->m_bSigned ? 1 : 0;
        def.defaultValue = info->m_dDefault;
        def.minimum = info->m_dMin;
        def.maximum = info->m_dMax;
        return S_OK;
    }
    CDeviceInfo* driver = m_types.FindByNumber(static_cast<int>(deviceType));
    if (!driver) return DRV_E_UNKNOWN_DEVICE_TYPE;
    DataSourceDef source{};
    source.number = address;
    source.kind = kind == kDataKindHolding ? kSourceDb : kSourceInp;
    source.sourceClass = kind == kDataKindHolding ? kSourceInp : kSourceDb;
    const HRESULT hr = driver->GetDataSourceDef2(&source);
    if (SUCCEEDED(hr)) {
        // The driver supplies only the type and the sign. The default becomes 0, and minimum and
        // maximum stay as they were in def.
        def.vt = source.vt;
        def.isSigned = source.isSigned ? 1 : 0;
        def.defaultValue = 0.0;
    }
    return hr;
}

BOOL CDeviceDataBase::TextToVariant(const char* text, VARTYPE vt, LONG isSigned, VARIANT* out) {
    const char* t = text ? text : "";
    // out is cleared only for a type handled below, so an unknown type leaves it untouched. It
    // must hold a valid VARIANT on entry, because VariantClear frees what it owns.
    if (vt == VT_I2 || vt == VT_UI2 || vt == VT_I4 || vt == VT_UI4 || vt == VT_R4 || vt == VT_R8)
        VariantClear(out);
    const auto asInt32 = [t] {
        // Going through 64 bits and then the low 32 accepts both spellings of a pattern: "-1" and
        // "4294967295" both give the bits 0xFFFFFFFF. "12.7" gives 12, and text without a leading
        // number gives 0.
        return static_cast<int32_t>(static_cast<uint32_t>(std::strtoll(t, nullptr, 10)));
    };
    switch (vt) {
        case VT_I2:
        case VT_UI2: {
            const auto low = static_cast<uint16_t>(asInt32());
            // A signed result needs both VT_I2 and the sign flag; VT_I2 without the flag comes out
            // as VT_UI2. "-1" is then read as 65535. The 32-bit case follows the same rule.
            if (vt == VT_I2 && isSigned) {
                out->vt = VT_I2;
                out->iVal = static_cast<SHORT>(low);
            } else {
                out->vt = VT_UI2;
                out->uiVal = low;
            }
            return TRUE;
        }
        case VT_I4:
        case VT_UI4: {
            const int32_t value = asInt32();
            if (vt == VT_I4 && isSigned) {
                out->vt = VT_I4;
                out->lVal = value;
            } else {
                out->vt = VT_UI4;
                out->ulVal = static_cast<ULONG>(static_cast<uint32_t>(value));
            }
            return TRUE;
        }
        case VT_R4:
            out->vt = VT_R4;
            out->fltVal = static_cast<float>(hv::ParseDecimal(t));
            return TRUE;
        case VT_R8:
            out->vt = VT_R8;
            out->dblVal = hv::ParseDecimal(t);
            return TRUE;
        default:
            return FALSE;
    }
}

BOOL CDeviceDataBase::VariantToText(const VARIANT& value, VARTYPE vt, LONG isSigned, char* buffer,
                                    size_t size, double* asDouble) {
    if (!buffer || size == 0) return FALSE;
    double d = 0.0;
    const bool known = ValueAsDouble(value, &d);
    // The caller gets the number before it is fitted to the register: 70000 for a VT_UI2 register
    // has the text "4464" but 70000 here, so the range check in WriteDeviceDb sees what was really
    // passed.
    if (asDouble) *asDouble = d;
    char text[64] = "0";
    BOOL handled = known ? TRUE : FALSE;
    const long long whole = TruncToInt64(d);
    switch (vt) {
        case VT_I2:
            // The low 16 bits are shown by the register's sign: 65535 becomes "-1" in a signed
            // register and stays "65535" in an unsigned one.
            if (isSigned)
                std::snprintf(text, sizeof text, "%d",
                              static_cast<int>(static_cast<int16_t>(whole)));
            else
                std::snprintf(text, sizeof text, "%d",
                              static_cast<int>(static_cast<uint16_t>(whole)));
            break;
        case VT_UI2:
            std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<uint16_t>(whole)));
            break;
        case VT_I4:
        case VT_UI4:
            // An unsigned 32-bit value is kept in its signed form ("-1" for 4294967295): the
            // read gives back the same 32 bits.
            std::snprintf(text, sizeof text, "%d",
                          static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(whole))));
            break;
        case VT_R4:
            // Reals are kept with four significant digits: 1234.56 is stored as "1235" and
            // 0.000012345 in exponent form.
            std::snprintf(text, sizeof text, "%.4g", static_cast<double>(static_cast<float>(d)));
            break;
        case VT_R8:
            std::snprintf(text, sizeof text, "%.4g", d);
            break;
        default:
            std::snprintf(text, sizeof text, "0");
            handled = FALSE;
            break;
    }
    std::snprintf(buffer, size, "%s", text);
    return handled;
}

BOOL CDeviceDataBase::IsConfigurationWrite(const std::string&, LONG deviceType, LONG kind,
                                           LONG address) {
    if (kind != kDataKindHolding) return FALSE;
    // These are the two registers in which WriteVersionDb stores the version of a type 48 device,
    // so recording a version does not count as a change of its configuration.
    return deviceType == 48 && (address == 621 || address == 622) ? FALSE : TRUE;
}

// ---- device data ----

HRESULT CDeviceDataBase::ReadDeviceDb(const std::string& id, LONG kind, LONG address,
                                      VARIANT* value, BOOL lock) {
    // TableOf would send an unknown kind to the input table, so it is refused before anything is
    // opened.
    if (kind != kDataKindInput && kind != kDataKindHolding) return E_INVALIDARG;
    // Held from the identity read on, so that the device cannot go in between.
    OptionalLock guard(m_lock, lock);
    if (HRESULT hr = OpenDatabase(FALSE); FAILED(hr)) return hr;
    LONG configCode = 0, version = 0, unitId = 0, deviceType = 0;
    if (HRESULT hr = ReadDeviceId(id, &configCode, &version, &unitId, &deviceType, FALSE);
        FAILED(hr))
        return hr;
    RegisterDefinition def;
    // The definition depends on the version stored with the identity, so the same address can have
    // another type or default after SetDeviceCfg changes the version.
    if (HRESULT hr = GetRegisterDefinition(id, version, address, def, deviceType, kind); FAILED(hr))
        return hr;
    std::string sql = std::string("SELECT DEVICE_ID, DATA_ADDRESS, DATA_VALUE FROM ") +
                      TableOf(kind) + " WHERE DEVICE_ID = ?1 AND DATA_ADDRESS = ?2";
    Stmt q(m_db, sql.c_str());
    q.Bind(1, id).Bind(2, address);
    if (q.Step() == SQLITE_ROW && !q.IsNull(2)) {
        // A stored value comes back in the register's own type, whatever type value had on entry.
        TextToVariant(q.Text(2).c_str(), def.vt, def.isSigned, value);
        return S_OK;
    }
    VARIANT dflt;
    dflt.vt = VT_R8;
    dflt.dblVal = def.defaultValue;
    // The default takes the type that value carries on entry, so the caller has to set value->vt
    // to the wanted type before the call.
    return VariantChangeType(value, &dflt, 0, value->vt);
}

HRESULT CDeviceDataBase::WriteDeviceDb(const std::string& id, LONG kind, LONG address,
                                       VARIANT* value, BOOL lock) {
    if (kind != kDataKindInput && kind != kDataKindHolding) return E_INVALIDARG;
    OptionalLock guard(m_lock, lock);
    if (HRESULT hr = OpenDatabase(FALSE); FAILED(hr)) return hr;
    LONG configCode = 0, version = 0, unitId = 0, deviceType = 0, mode = 0, dirty = 0;
    if (HRESULT hr =
            ReadDeviceId2(id, &configCode, &version, &unitId, &deviceType, &mode, &dirty, FALSE);
        FAILED(hr))
        return hr;
    // In mode 2 nothing is stored, yet the caller sees success.
    if (mode == 2) return S_OK;
    RegisterDefinition def;
    // A register nobody describes is not stored: its text could not be read back.
    if (HRESULT hr = GetRegisterDefinition(id, version, address, def, deviceType, kind); FAILED(hr))
        return hr;
    char text[kDataIdWidth + 1];
    double d = 0.0;
    if (!VariantToText(*value, def.vt, def.isSigned, text, sizeof text, &d))
        return DISP_E_TYPEMISMATCH;
    // Equal limits mean that the register has no range. Input registers are not checked against
    // limits at all.
    if (kind == kDataKindHolding && def.minimum != def.maximum) {
        if (d < def.minimum) return DB_E_BELOW_MINIMUM;
        if (d > def.maximum) return DB_E_ABOVE_MAXIMUM;
    }
    const char* table = TableOf(kind);
    std::string sql = std::string("SELECT DATA_VALUE FROM ") + table +
                      " WHERE DEVICE_ID = ?1 AND DATA_ADDRESS = ?2";
    Stmt q(m_db, sql.c_str());
    q.Bind(1, id).Bind(2, address);
    // The old row decides between DELETE, UPDATE and INSERT, and whether the write changes
    // anything.
    const int rc = q.Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return FromSqlite(rc);
    HRESULT hr = S_OK;
    bool modified = false;
    if (rc == SQLITE_ROW) {
        // A row with an empty value is taken over rather than joined by a second one.
        const bool empty = q.IsNull(0);
        // Compared as numbers, so a different spelling of the same value, such as "1.0" for 1,
        // causes no write.
        const bool changed = empty || hv::ParseDecimal(q.Text(0).c_str()) != d;
        // A holding register set to its default loses its row, since a read without a row returns
        // the default anyway. An input register keeps its row and is updated.
        if (kind == kDataKindHolding && d == def.defaultValue) {
            sql =
                std::string("DELETE FROM ") + table + " WHERE DEVICE_ID = ?1 AND DATA_ADDRESS = ?2";
            hr = Stmt(m_db, sql.c_str()).Bind(1, id).Bind(2, address).Exec();
            modified = SUCCEEDED(hr);
        } else if (changed) {
            sql = std::string("UPDATE ") + table +
                  " SET DATA_VALUE = ?3 WHERE DEVICE_ID = ?1 AND DATA_ADDRESS = ?2";
            hr = Stmt(m_db, sql.c_str())
                     .Bind(1, id)
                     .Bind(2, address)
                     .Bind(3, std::string(text))
                     .Exec();
            modified = SUCCEEDED(hr);
        }
    } else {
        // Without a row the register already reads as its default, so there is nothing to store
        // and the device is not marked dirty.
        if (d == def.defaultValue) return S_OK;
        sql = std::string("INSERT INTO ") + table +
              " (DEVICE_ID, DATA_ADDRESS, DATA_VALUE) VALUES (?1, ?2, ?3)";
        hr = Stmt(m_db, sql.c_str()).Bind(1, id).Bind(2, address).Bind(3, std::string(text)).Exec();
        modified = SUCCEEDED(hr);
    }
    // Only a write that changed the table marks the device, and only in modes 1 and 3. Mask 8
    // limits SetDeviceCfg to the dirty column, so it does not write the version registers and
    // cannot lead back here.
    if (modified && IsConfigurationWrite(id, deviceType, kind, address) &&
        (mode == 1 || mode == 3) && dirty == 0)
        SetDeviceCfg(id, 0, 0, 0, 1, 8, TRUE);
    return hr;
}

namespace {
void WriteValue(CDeviceDataBase& db, const std::string& id, LONG kind, LONG address, VARTYPE vt,
                LONG value) {
    VARIANT v;
    v.vt = vt;
    // vt must name the union member that is filled, as ValueAsDouble reads by it. Anything but the
    // two 16-bit types goes in as a LONG, so callers pass VT_I4 there.
    if (vt == VT_I2)
        v.iVal = static_cast<SHORT>(value & 0xFFFF);
    else if (vt == VT_UI2)
        v.uiVal = static_cast<USHORT>(value & 0xFFFF);
    else
        v.lVal = value;
    // The result is dropped: a register that the device's definition does not know is passed over,
    // and the writes after it still run.
    db.WriteDeviceDb(id, kind, address, &v, TRUE);
}
}  // namespace

HRESULT CDeviceDataBase::InitDeviceDb(const std::string& id, LONG unitId, LONG version,
                                      LONG deviceType) {
    int first = 0, second = 0;
    CHLVString name;
    // An ID that does not parse leaves the registers at their defaults, and this counts as
    // success.
    if (!ParseDottedId3(CHLVString(id.c_str()), first, second, name)) return S_OK;
    // The registers hold 16 bits, so both numbers are cut to their low halves: a second number of
    // 65541 is written as 5.
    const LONG low2 = second & 0xFFFF;
    const LONG unit = unitId & 0xFFFF;
    switch (deviceType) {
        case 11:
        case 16:
        case 17:
        case 18:
        case 19:
        case 64:
            // These types keep the ID's second number in holding register 2 and the unit in
            // register 1. The input registers that follow differ by type, and device types without
            // a case write nothing.
            WriteValue(*this, id, kDataKindHolding, 2, VT_I2, low2);
            WriteValue(*this, id, kDataKindHolding, 1, VT_UI2, unit);
            if (deviceType == 11 || deviceType == 17 || deviceType == 19 || deviceType == 64)
                WriteValue(*this, id, kDataKindInput, 1100, VT_I4, deviceType);
            WriteVersionDb(id, version, deviceType);
            if (deviceType == 11 || deviceType == 19)
                WriteValue(*this, id, kDataKindInput, 1102, VT_I4, 0x502);
            else if (deviceType == 17)
                WriteValue(*this, id, kDataKindInput, 1102, VT_I4, 0x1B00102);
            if (deviceType == 11 || deviceType == 19)
                WriteValue(*this, id, kDataKindInput, 1108, VT_I4, 0x102);
            else if (deviceType == 17)
                WriteValue(*this, id, kDataKindInput, 1108, VT_I4, 0x1B00102);
            else if (deviceType == 64)
                WriteValue(*this, id, kDataKindInput, 1108, VT_I4, 2);
            break;
        case 32:
            WriteValue(*this, id, kDataKindHolding, 194, VT_I2, low2);
            WriteValue(*this, id, kDataKindHolding, 1, VT_UI2, unit);
            break;
        case 48:
            // The low byte is 48 and the high byte the low 8 bits of the second number: 5 gives 5
            // * 256 + 48 = 1328.
            WriteValue(*this, id, kDataKindHolding, 619, VT_I2, (second & 0xFF) * 256 + 48);
            WriteValue(*this, id, kDataKindHolding, 1, VT_UI2, unit);
            WriteVersionDb(id, version, deviceType);
            break;
        default:
            break;
    }
    return S_OK;
}

HRESULT CDeviceDataBase::WriteVersionDb(const std::string& id, LONG version, LONG deviceType) {
    int major = 0, minor = 0, build = 0;
    // Splits the packed version once; the cases below differ in how many registers they spread the
    // parts over and in which byte each part goes.
    SplitVersion(static_cast<DWORD>(version), major, minor, build);
    switch (deviceType) {
        case 11:
        case 17:
        case 18:
        case 19:
        case 64:
            // These types take the packed version whole in one 32-bit register, so the split parts
            // are not used.
            WriteValue(*this, id, kDataKindInput, 1120, VT_I4, version);
            break;
        case 16:
            WriteValue(*this, id, kDataKindInput, 102, VT_I2, major);
            // Here minor is the high byte and build the low one: minor 2 and build 5 give 517.
            WriteValue(*this, id, kDataKindInput, 103, VT_I2, minor * 256 + build);
            break;
        case 32:
            // One register for each part, with no packing.
            WriteValue(*this, id, kDataKindInput, 52, VT_I2, major);
            WriteValue(*this, id, kDataKindInput, 53, VT_I2, minor);
            WriteValue(*this, id, kDataKindInput, 54, VT_I2, build);
            break;
        case 48:
            // Major is the low byte here and minor the high one: version 3.2 gives 2 * 256 + 3 =
            // 515. These are holding registers, unlike those of the other types.
            WriteValue(*this, id, kDataKindHolding, 621, VT_I2, minor * 256 + major);
            WriteValue(*this, id, kDataKindHolding, 622, VT_I2, build);
            break;
        default:
            break;
    }
    return S_OK;
}
