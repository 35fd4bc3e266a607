/*
 * Keeps a cache of device records in front of a database server that is called through IDispatch.
 * A typical call lower-cases the id, takes m_lock, makes sure of the server, packs its arguments
 * into VARIANTs, invokes a method by its dispatch id and then brings the cache into line. Methods
 * call one another with m_lock held, so it has to be a lock that its owner can take again. Success
 * has two levels: the returned HRESULT tells whether the call worked, and the error argument
 * carries the database's own answer, negative for a refusal.
 */
#include "servers/framework/device_db.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/win/sync.h"

namespace {

// The database server finishes closing before its object goes.
constexpr DWORD kCloseDbPauseMs = 1000;

// A dispatch exception's own code (DISP_E_EXCEPTION when it names none).
HRESULT ExceptionCode(HRESULT hr, EXCEPINFO& ex) {
    // A server may leave the exception details to be filled in on demand, so the deferred callback
    // has to run before scode is read. When scode is no failure code, for example 0,
    // DISP_E_EXCEPTION is returned instead, so that an exception cannot pass for success.
    if (hr != DISP_E_EXCEPTION) return hr;
    if (ex.pfnDeferredFillIn) ex.pfnDeferredFillIn(&ex);
    const HRESULT code = FAILED(ex.scode) ? ex.scode : DISP_E_EXCEPTION;
    hv::com::ClearExcepInfo(&ex);
    return code;
}

// The arguments of one database call, in call order; texts are owned here.
class Args {
public:
    // The VARIANT is copied bit by bit, so texts_ and args_ hold the same string pointer. Only
    // texts_ may free it: args_ holds plain VARIANTs, which have no destructor, and must not be
    // cleared. A null text is passed as an empty one.
    Args& Text(const char* text) {
        texts_.emplace_back(std::string_view(text ? text : ""));
        VARIANT v = *texts_.back().Get();  // borrowed: texts_ frees it
        args_.push_back(v);
        return *this;
    }
    Args& Long(LONG value) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = value;
        args_.push_back(v);
        return *this;
    }
    // The server writes straight into target, which must outlive the call. A target it does not
    // write keeps its old value, which is why callers start theirs at 0.
    Args& OutLong(LONG* target) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BYREF | VT_I4;
        v.plVal = target;
        args_.push_back(v);
        return *this;
    }
    Args& OutVariant(VARIANT* target) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BYREF | VT_VARIANT;
        v.pvarVal = target;
        args_.push_back(v);
        return *this;
    }
    // Take the span after the last argument is added, since a further push_back may move the
    // array.
    std::span<VARIANT> Span() { return args_; }

private:
    std::deque<hv::Variant> texts_;  // stable addresses while args_ borrows them
    std::vector<VARIANT> args_;
};

// The cache is keyed by the result, so "Dev1" and "dev1" are one device. Every lookup or insertion
// has to go through this.
CHLVString Lower(const char* text) {
    CHLVString s(text ? text : "");
    s.MakeLower();
    return s;
}

// The device ids of a GetDeviceIds answer: an array of texts (or of VARIANT texts).
std::vector<CHLVString> IdsOf(const VARIANT& ids) {
    std::vector<CHLVString> out;
    if (!(ids.vt & VT_ARRAY) || !ids.parray || SafeArrayGetDim(ids.parray) != 1) return out;
    const VARTYPE elem = VARTYPE(ids.vt & ~VT_ARRAY);
    LONG lo = 0, hi = -1;
    if (FAILED(SafeArrayGetLBound(ids.parray, 1, &lo)) ||
        FAILED(SafeArrayGetUBound(ids.parray, 1, &hi)))
        return out;
    if (elem != VT_BSTR && elem != VT_VARIANT) return out;
    // The index counts from 0 whatever the array's lower bound: bounds 1 to 3 give i = 0, 1, 2,
    // and an empty array, with hi one below lo, gives no pass. Elements that are not texts are
    // skipped.
    for (LONG i = 0; i <= hi - lo; ++i) {
        hv::Variant v;
        if (SUCCEEDED(hv::SafeArray::VariantAt(ids.parray, i, &v)) && v->vt == VT_BSTR)
            out.emplace_back(hv::Bstr(v->bstrVal).ToString().c_str());
    }
    return out;
}

}  // namespace

CDevice::~CDevice() = default;

// A mode outside 0 to 3 is stored but leaves both permissions as they were: after mode 2, a call
// with 7 still allows writes and refuses reads.
void CDevice::SetMode(LONG mode) {
    m_nMode = mode;
    switch (mode) {
        case 0:
            m_bReadsAllowed = m_bWritesAllowed = TRUE;
            break;
        case 1:
            m_bReadsAllowed = m_bWritesAllowed = FALSE;
            break;
        case 2:
            m_bReadsAllowed = FALSE;
            m_bWritesAllowed = TRUE;
            break;
        case 3:
            m_bReadsAllowed = TRUE;
            m_bWritesAllowed = FALSE;
            break;
        default:
            break;
    }
}

CDevices::CDevices() = default;

CDevices::~CDevices() {
    Close();
    // Close drops the connection only when the database was marked open. One made by Connect alone
    // is still held here and is released now.
    std::lock_guard lock(m_lock);
    m_pDispatch = nullptr;
}

LONG CDevices::Connect() {
    std::lock_guard lock(m_lock);
    if (m_pDispatch) return 0;
    CLSID clsid{};
    if (const HRESULT hr = CLSIDFromProgID(DEVICE_DB_PROGID, &clsid); FAILED(hr)) return hr;
    IDispatch* disp = nullptr;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch,
                                        reinterpret_cast<void**>(&disp));
    if (FAILED(hr)) return hr;
    if (!disp) return E_FAIL;
    m_pDispatch.Attach(disp);
    return 0;
}

// Serves reads and writes alike, which differ only in the dispatch id. The caller's deviceId is
// itself changed to lower case, even when the connection then fails. The server reaches value by
// reference, so it must be an initialized VARIANT.
LONG CDevices::CallValue(DISPID id, CHLVString& deviceId, LONG dataType, LONG dataAddress,
                         VARIANT* value, LONG* error) {
    if (!value || !error) return E_INVALIDARG;
    std::lock_guard lock(m_lock);
    deviceId.MakeLower();
    if (const LONG hr = Connect(); FAILED(hr)) return hr;
    VARIANT args[5];
    for (VARIANT& a : args) VariantInit(&a);
    hv::Variant idText(std::string_view(deviceId, size_t(deviceId.GetLength())));
    args[0] = *idText.Get();  // borrowed: idText frees it
    args[1].vt = VT_I4;
    args[1].lVal = dataType;
    args[2].vt = VT_I4;
    args[2].lVal = dataAddress;
    args[3].vt = VT_BYREF | VT_VARIANT;
    args[3].pvarVal = value;
    args[4].vt = VT_BYREF | VT_I4;
    args[4].plVal = error;
    EXCEPINFO ex{};
    const HRESULT hr =
        hv::com::InvokeById(m_pDispatch.Get(), id, DISPATCH_METHOD, args, nullptr, &ex);
    return ExceptionCode(hr, ex);
}

LONG CDevices::ReadDeviceDb(CHLVString& deviceId, LONG dataType, LONG dataAddress, VARIANT* value,
                            LONG* error) {
    return CallValue(DISPID_DEVICEDB_READ, deviceId, dataType, dataAddress, value, error);
}

LONG CDevices::WriteDeviceDb(CHLVString& deviceId, LONG dataType, LONG dataAddress, VARIANT* value,
                             LONG* error) {
    // A fault of the database is returned like a read's: an exception leaving here would end
    // the calling thread.
    return CallValue(DISPID_DEVICEDB_WRITE, deviceId, dataType, dataAddress, value, error);
}

LONG CDevices::Close() {
    std::lock_guard lock(m_lock);
    LONG result = 0;
    m_bLoaded = FALSE;
    if (m_bDbOpened) {
        // Cleared before the call, so a second Close does not send the close request again, even
        // if this one fails.
        m_bDbOpened = FALSE;
        if (m_pDispatch) {
            LONG error = 0;
            VARIANT arg;
            VariantInit(&arg);
            arg.vt = VT_BYREF | VT_I4;
            arg.plVal = &error;
            EXCEPINFO ex{};
            result = ExceptionCode(hv::com::InvokeById(m_pDispatch.Get(), DISPID_DEVICEDB_CLOSE,
                                                       DISPATCH_METHOD, {&arg, 1}, nullptr, &ex),
                                   ex);
            // m_lock stays held during the pause, so no other thread can call the server or
            // connect anew until the old object has been let go.
            Sleep(kCloseDbPauseMs);
            m_pDispatch = nullptr;
        }
    }
    m_devices.clear();
    return result;
}

void CDevices::SetDatabaseOpened(BOOL opened) {
    std::lock_guard lock(m_lock);
    // This flag decides whether Close sends the close request and gives up the connection, or
    // merely empties the cache.
    m_bDbOpened = opened;
}

BOOL CDevices::IsDatabaseOpened() {
    std::lock_guard lock(m_lock);
    return m_bDbOpened;
}

BOOL CDevices::IsConnected() {
    std::lock_guard lock(m_lock);
    return m_pDispatch ? TRUE : FALSE;
}

// ---- device identities and the cache ----

LONG CDevices::Call(DISPID id, std::span<VARIANT> args) {
    // m_pDispatch must be set, so callers get past EnsureServer first. ExceptionCode takes ex by
    // reference and reads it only once InvokeById has returned, so nesting the two calls is sound.
    EXCEPINFO ex{};
    return ExceptionCode(
        hv::com::InvokeById(m_pDispatch.Get(), id, DISPATCH_METHOD, args, nullptr, &ex), ex);
}

BOOL CDevices::IsLoaded() {
    std::lock_guard lock(m_lock);
    return m_bLoaded;
}

LONG CDevices::LoadAll(const char* dbName, const char* templatePath, const char* protocol) {
    std::lock_guard lock(m_lock);
    if (m_bLoaded) return 0;
    // Set before the work, so it records that a load was begun, not that it succeeded. After a
    // failure a further LoadAll returns 0 at once; ReloadAll or Close makes a new attempt
    // possible.
    m_bLoaded = TRUE;
    LONG result = EnsureServer();
    if (FAILED(result)) return result;
    // Set before the initialize call, so that Close sends its close request even when initializing
    // fails.
    m_bDbOpened = TRUE;
    Args init;
    init.Text(dbName).Text(templatePath).Text(protocol);
    result = Call(DISPID_DEVICEDB_INITIALIZE, init.Span());
    if (FAILED(result)) return result;
    LONG count = 0, error = 0;
    hv::Variant ids;
    Args list;
    list.OutLong(&count).OutVariant(ids.Get()).OutLong(&error);
    result = Call(DISPID_DEVICEDB_GETIDS, list.Span());
    if (SUCCEEDED(result) && error >= 0 && count > 0)
        for (const CHLVString& id : IdsOf(*ids.Get())) LoadDevice(id);
    return result;
}

LONG CDevices::ReloadAll(const char* dbName, const char* templatePath, const char* protocol) {
    std::lock_guard lock(m_lock);
    // Only the flag is reset. Records in the cache stay, and LoadDevice passes over their ids;
    // Close is what empties the cache.
    m_bLoaded = FALSE;
    return LoadAll(dbName, templatePath, protocol);
}

BOOL CDevices::FindDevice(const char* deviceId, CDevice* copy) {
    const CHLVString id = Lower(deviceId);
    std::lock_guard lock(m_lock);
    const auto it = m_devices.find(id);
    if (it == m_devices.end()) return FALSE;
    // The caller gets a copy made under the lock, because the record itself can be destroyed by
    // RemoveDevice or Close as soon as the lock is free.
    if (copy) *copy = *it->second;
    return TRUE;
}

LONG CDevices::LoadDevice(const char* deviceId) {
    const CHLVString id = Lower(deviceId);
    std::lock_guard lock(m_lock);
    if (m_devices.count(id)) return 0;
    if (id.IsEmpty()) return E_FAIL;
    // The empty record must be in the map before the read. ReadDeviceId2 calls LoadDevice for an
    // id it does not find, so without this entry the two would call each other without end.
    m_devices[id] = std::make_unique<CDevice>();
    LONG config = 0, version = 0, unit = 0, type = 0, mode = 0, dirty = 0, error = 0;
    const LONG result = ReadDeviceId2(id, &config, &version, &unit, &type, &mode, &dirty, &error);
    // The read may have refreshed the record already; a device the database does not know
    // gets the zeros the read left.
    if (SUCCEEDED(result)) {
        if (const auto it = m_devices.find(id); it != m_devices.end()) {
            CDevice& d = *it->second;
            // ReadDeviceId2 refreshes type, mode, version and unit but not the id text, which is
            // set here. If the database refused the id and mode is still 0, SetMode(0) allows both
            // reads and writes.
            d.m_strDeviceId = id;
            d.m_nDeviceType = type;
            d.SetMode(mode);
            d.m_nVersion = DWORD(version);
            d.m_nUnitId = unit;
        }
    }
    return result;
}

LONG CDevices::ReadDeviceId2(const char* deviceId, LONG* configCode, LONG* version, LONG* unitId,
                             LONG* deviceType, LONG* mode, LONG* dirty, LONG* error) {
    if (!configCode || !version || !unitId || !deviceType || !mode || !dirty || !error)
        return E_INVALIDARG;
    const CHLVString id = Lower(deviceId);
    std::lock_guard lock(m_lock);
    if (const LONG hr = EnsureServer(); FAILED(hr)) return hr;
    Args a;
    a.Text(id).OutLong(configCode).OutLong(version).OutLong(unitId).OutLong(deviceType);
    a.OutLong(mode).OutLong(dirty).OutLong(error);
    const LONG result = Call(DISPID_DEVICEDB_READID2, a.Span());
    if (FAILED(result) || *error < 0) return result;
    if (const auto it = m_devices.find(id); it != m_devices.end()) {
        CDevice& d = *it->second;
        d.m_nDeviceType = *deviceType;
        d.SetMode(*mode);
        d.m_nVersion = DWORD(*version);
        d.m_nUnitId = *unitId;
    } else {
        // For an id not yet cached this leads to a second read: LoadDevice inserts a record and
        // calls back here, where the record is now found and filled, which ends the recursion.
        LoadDevice(id);
    }
    return result;
}

LONG CDevices::AddDevice(const char* deviceId, LONG configCode, LONG version, LONG unitId,
                         LONG deviceType, LONG* error) {
    if (!error) return E_INVALIDARG;
    const CHLVString id = Lower(deviceId);
    std::lock_guard lock(m_lock);
    if (const LONG hr = EnsureServer(); FAILED(hr)) return hr;
    Args a;
    a.Text(id).Long(configCode).Long(version).Long(unitId).Long(deviceType).OutLong(error);
    Call(DISPID_DEVICEDB_ADDID, a.Span());
    // The device may be cached under the id it had before (a new address or type).
    if (const LONG hr = RenameByUnitId(unitId, id); SUCCEEDED(hr)) return hr;
    // Reached only when no cached record has this unit. If unit 7 is cached as "a" and is added as
    // "b", its record moves to "b" and no read follows.
    return LoadDevice(id);
}

LONG CDevices::RemoveDevice(const char* deviceId, LONG configCode, LONG version, LONG unitId,
                            LONG deviceType, LONG* error) {
    if (!error) return E_INVALIDARG;
    const CHLVString id = Lower(deviceId);
    std::lock_guard lock(m_lock);
    if (const LONG hr = EnsureServer(); FAILED(hr)) return hr;
    Args a;
    a.Text(id).Long(configCode).Long(version).Long(unitId).Long(deviceType).OutLong(error);
    const LONG result = Call(DISPID_DEVICEDB_REMOVEID, a.Span());
    // A failed call keeps the cached record. Once it is erased, the next LoadDevice asks the
    // database again.
    if (SUCCEEDED(result)) m_devices.erase(id);
    return result;
}

LONG CDevices::SetDeviceCfg(const char* deviceId, LONG configCode, LONG version, LONG mode,
                            LONG dirty, LONG mask, LONG* error) {
    if (!error) return E_INVALIDARG;
    const CHLVString id = Lower(deviceId);
    std::lock_guard lock(m_lock);
    if (const LONG hr = EnsureServer(); FAILED(hr)) return hr;
    Args a;
    a.Text(id).Long(configCode).Long(version).Long(mode).Long(dirty).Long(mask).OutLong(error);
    const LONG result = Call(DISPID_DEVICEDB_SETCFG, a.Span());
    if (FAILED(result) || *error < 0) return result;
    if (const auto it = m_devices.find(id); it != m_devices.end()) {
        // The mask selects what changes: 2 takes over the version, 4 the mode, and 6 both. With 1
        // the cached record stays as it is, since the configuration code is not cached.
        if (mask & 2) it->second->m_nVersion = DWORD(version);
        if (mask & 4) it->second->SetMode(mode);
    }
    return result;
}

LONG CDevices::ChangeDeviceId(LONG unitId, const char* newDeviceId, LONG* error) {
    if (!error) return E_INVALIDARG;
    const CHLVString id = Lower(newDeviceId);
    std::lock_guard lock(m_lock);
    if (const LONG hr = EnsureServer(); FAILED(hr)) return hr;
    {
        // Straight to the database: a stored new id changes nothing, not even the cache.
        LONG config = 0, version = 0, unit = 0, type = 0, mode = 0, dirty = 0;
        Args read;
        read.Text(id).OutLong(&config).OutLong(&version).OutLong(&unit).OutLong(&type);
        read.OutLong(&mode).OutLong(&dirty).OutLong(error);
        // Both tests are needed: a call that succeeds with a negative *error means the new id is
        // not stored yet, and the change goes ahead.
        if (SUCCEEDED(Call(DISPID_DEVICEDB_READID2, read.Span())) && *error >= 0) return 0;
    }
    Args a;
    a.Long(unitId).Text(id).OutLong(error);
    const LONG result = Call(DISPID_DEVICEDB_CHANGEID, a.Span());
    if (FAILED(result) || *error < 0) return result;
    // E_FAIL from here means only that no cached record has unitId; the database has already
    // accepted the new id by then.
    return RenameByUnitId(unitId, id);
}

LONG CDevices::ChangeDeviceUnitId(const char* deviceId, LONG unitId, LONG* error) {
    if (!error) return E_INVALIDARG;
    const CHLVString id = Lower(deviceId);
    std::lock_guard lock(m_lock);
    if (const LONG hr = EnsureServer(); FAILED(hr)) return hr;
    Args a;
    a.Text(id).Long(unitId).OutLong(error);
    const LONG result = Call(DISPID_DEVICEDB_CHANGEUNITID, a.Span());
    if (FAILED(result) || *error < 0) return result;
    // A cached record needs just the new unit. Otherwise LoadDevice reads the whole record, in
    // which the database has the unit already.
    if (const auto it = m_devices.find(id); it != m_devices.end())
        it->second->m_nUnitId = unitId;
    else
        LoadDevice(id);
    return result;
}

LONG CDevices::GetDeviceIds(LONG* count, VARIANT* ids, LONG* error) {
    if (!count || !ids || !error) return E_INVALIDARG;
    std::lock_guard lock(m_lock);
    if (const LONG hr = EnsureServer(); FAILED(hr)) return hr;
    Args a;
    a.OutLong(count).OutVariant(ids).OutLong(error);
    // The cache is neither used nor changed. The array placed in *ids belongs to the caller, who
    // has to clear it.
    return Call(DISPID_DEVICEDB_GETIDS, a.Span());
}

LONG CDevices::RenameByUnitId(LONG unitId, const char* newDeviceId) {
    const CHLVString id = Lower(newDeviceId);
    std::lock_guard lock(m_lock);
    for (auto it = m_devices.begin(); it != m_devices.end(); ++it) {
        if (it->second->m_nUnitId != unitId) continue;
        // The record is moved out first because erase destroys the map's entry. The erase also
        // invalidates the iterator, so the loop must end here; if several records share a unit,
        // only the first one met is renamed. Renaming to the id it already has works too, as the
        // record is simply put back.
        std::unique_ptr<CDevice> record = std::move(it->second);
        m_devices.erase(it);
        record->m_strDeviceId = id;
        m_devices[id] = std::move(record);  // replaces a record the new id may have had
        return 0;
    }
    return E_FAIL;
}
