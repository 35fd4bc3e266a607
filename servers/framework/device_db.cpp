#include "servers/framework/device_db.h"

#include <string_view>

#include "platform/com/dispatch.h"
#include "platform/win/sync.h"

namespace {

// The database server finishes closing before its object goes.
constexpr DWORD kCloseDbPauseMs = 1000;

// A dispatch exception's own code (DISP_E_EXCEPTION when it names none).
HRESULT ExceptionCode(HRESULT hr, EXCEPINFO& ex) {
    if (hr != DISP_E_EXCEPTION) return hr;
    if (ex.pfnDeferredFillIn) ex.pfnDeferredFillIn(&ex);
    const HRESULT code = FAILED(ex.scode) ? ex.scode : DISP_E_EXCEPTION;
    hv::com::ClearExcepInfo(&ex);
    return code;
}

}  // namespace

CDevice::~CDevice() = default;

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
    if (m_bDbOpened) {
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
            Sleep(kCloseDbPauseMs);
            m_pDispatch = nullptr;
        }
    }
    m_devices.clear();
    return result;
}

void CDevices::SetDatabaseOpened(BOOL opened) {
    std::lock_guard lock(m_lock);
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
