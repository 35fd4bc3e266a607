/*
 * Loads driver modules by device-type name, keeps them in a table and forwards calls to their
 * exports. A request goes from CDeviceTypes::FindListed or FindOrLoad to CDeviceInfo::Load, which
 * checks the name, opens the module and fills one pointer slot per export. Load sets m_bLoaded
 * last, after the required slots proved non-null, and the forwarding calls rely on that. The table
 * owns its modules by name and also hands them out by index, both under one lock.
 */
#include "servers/common/driver_loader.h"

#include <algorithm>
#include <cctype>

#include "platform/win/paths.h"
#include "platform/win/root.h"
#include "platform/win/sync.h"
#include "servers/common/device_types.h"

namespace {

// Null becomes an empty string. The lambda takes unsigned char because std::tolower is undefined
// for negative char values.
std::string Lower(const char* text) {
    std::string s(text ? text : "");
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// T is deduced from the slot, so the address is cast to that slot's signature. Only the name is
// looked up: a module whose function has other parameters is not noticed here. A missing export
// leaves the slot null.
template <class T>
void Resolve(HMODULE module, const char* name, T& slot) {
    slot = reinterpret_cast<T>(GetProcAddress(module, name));
}

}  // namespace

CDeviceInfo::~CDeviceInfo() {
    Unload();
}

// A slot added to the class must be added here too, or it would keep an address inside a module
// that Unload has freed.
void CDeviceInfo::ClearExports() {
    m_pfnGetDeviceInfo = nullptr;
    m_pfnIsProtocolSupported = nullptr;
    m_pfnGetDbBlockEntry = nullptr;
    m_pfnGetDbBlockFieldEntry = nullptr;
    m_pfnGetDataSourceDef = nullptr;
    m_pfnGetDeviceTag = nullptr;
    m_pfnInitDbBlockField = nullptr;
    m_pfnDecodeField = nullptr;
    m_pfnDecodeProtocol = nullptr;
    m_pfnIsModbusExRegMatchReq = nullptr;
    m_pfnGetModbusBoundaries = nullptr;
    m_pfnIsDirectScanSupported = nullptr;
    m_pfnDecodeBlockName = nullptr;
    m_pfnReadDb = nullptr;
    m_pfnWriteDb = nullptr;
    m_pfnSimIO = nullptr;
    m_pfnFormatField = nullptr;
    m_pfnGetDataSourceDef2 = nullptr;
    m_pfnGetDataSourceDef3 = nullptr;
    m_pfnGetDecodeDataSource = nullptr;
    m_pfnGetGaugeAddress = nullptr;
}

BOOL CDeviceInfo::Load(const char* name) {
    // Lets one object be loaded again, and means that every failure below leaves it without a
    // module.
    Unload();
    m_strName = name ? name : "";
    // Only a device-type name reaches the file system, and only as a file of the program
    // folder: a client's text never chooses a path.
    int number = -1;
    if (!name || !*name || !DeviceTypeFromName(m_strName, number)) {
        m_dwLastError = ERROR_INVALID_NAME;
        SetLastError(m_dwLastError);
        return FALSE;
    }
    // The name is lowered for the file as well, so "VRN" looks for "vrn.so".
    const auto file = hv::FindFileNoCase(hv::ProgramDir(), Lower(name) + ".so");
    if (!file) {
        m_dwLastError = ERROR_MOD_NOT_FOUND;
        SetLastError(m_dwLastError);
        return FALSE;
    }
    m_hModule = LoadLibraryA(file->c_str());
    if (!m_hModule) {
        // The thread's error is already set by LoadLibraryA, so it is only copied, not set again
        // as on the other failure paths.
        m_dwLastError = GetLastError();
        return FALSE;
    }

    Resolve(m_hModule, "GetDeviceInfo", m_pfnGetDeviceInfo);
    Resolve(m_hModule, "GetDbBlockEntry", m_pfnGetDbBlockEntry);
    Resolve(m_hModule, "GetDbBlockFieldEntry", m_pfnGetDbBlockFieldEntry);
    Resolve(m_hModule, "IsProtocolSupported", m_pfnIsProtocolSupported);
    Resolve(m_hModule, "GetDataSourceDef", m_pfnGetDataSourceDef);
    Resolve(m_hModule, "GetDeviceTag", m_pfnGetDeviceTag);
    Resolve(m_hModule, "InitDbBlockField", m_pfnInitDbBlockField);
    Resolve(m_hModule, "DecodeField", m_pfnDecodeField);
    Resolve(m_hModule, "DecodeProtocol", m_pfnDecodeProtocol);
    Resolve(m_hModule, "IsModbusExRegMatchReq", m_pfnIsModbusExRegMatchReq);
    Resolve(m_hModule, "GetModbusBoundaries", m_pfnGetModbusBoundaries);
    Resolve(m_hModule, "IsDirectScanSupported", m_pfnIsDirectScanSupported);
    Resolve(m_hModule, "DecodeBlockName", m_pfnDecodeBlockName);
    Resolve(m_hModule, "SimIO", m_pfnSimIO);
    Resolve(m_hModule, "ReadDb", m_pfnReadDb);
    Resolve(m_hModule, "WriteDb", m_pfnWriteDb);
    Resolve(m_hModule, "FormatField", m_pfnFormatField);
    Resolve(m_hModule, "GetDataSourceDef2", m_pfnGetDataSourceDef2);
    Resolve(m_hModule, "GetDataSourceDef3", m_pfnGetDataSourceDef3);
    Resolve(m_hModule, "GetDecodeDataSource", m_pfnGetDecodeDataSource);
    Resolve(m_hModule, "GetGaugeAddress", m_pfnGetGaugeAddress);

    // The slots absent from this test are optional: SimIO, ReadDb, WriteDb, FormatField,
    // GetDataSourceDef2, GetDataSourceDef3, GetDecodeDataSource and GetGaugeAddress. They can be
    // null in a loaded module, so test them before use.
    const bool complete = m_pfnGetDeviceInfo && m_pfnGetDbBlockEntry && m_pfnGetDbBlockFieldEntry &&
                          m_pfnIsProtocolSupported && m_pfnGetDataSourceDef && m_pfnGetDeviceTag &&
                          m_pfnInitDbBlockField && m_pfnDecodeField && m_pfnDecodeProtocol &&
                          m_pfnIsModbusExRegMatchReq && m_pfnGetModbusBoundaries &&
                          m_pfnIsDirectScanSupported && m_pfnDecodeBlockName;
    if (!complete) {
        // Comes before the error is stored, since FreeLibrary may change the thread's last error.
        Unload();
        m_dwLastError = ERROR_PROC_NOT_FOUND;
        SetLastError(m_dwLastError);
        return FALSE;
    }
    m_nDeviceType = number;
    m_bLoaded = TRUE;
    return TRUE;
}

// Can be called repeatedly or without a module. The name, type number and last error stay as they
// were.
void CDeviceInfo::Unload() {
    if (m_hModule) FreeLibrary(m_hModule);
    m_hModule = nullptr;
    m_bLoaded = FALSE;
    ClearExports();
}

HRESULT CDeviceInfo::GetDataSourceDef(LONG protocol, const WCHAR* tag, DataSourceDef* def) const {
    // This one flag also vouches for the pointer, because Load sets it only when all required
    // exports were found.
    if (!m_bLoaded) return DRV_E_NOT_LOADED;
    return m_pfnGetDataSourceDef(protocol, tag, def);
}

HRESULT CDeviceInfo::GetDataSourceDef2(DataSourceDef* def) const {
    // The slot is tested first, and Unload clears it, so an object without a module answers
    // E_NOTIMPL here too. GetDataSourceDef3 and SimIO follow the same order.
    if (!m_pfnGetDataSourceDef2) return E_NOTIMPL;
    if (!m_bLoaded) return DRV_E_NOT_LOADED;
    return m_pfnGetDataSourceDef2(def);
}

HRESULT CDeviceInfo::GetDataSourceDef3(LONG protocol, const WCHAR* tag, DataSourceDef* def) const {
    if (!m_pfnGetDataSourceDef3) return E_NOTIMPL;
    if (!m_bLoaded) return DRV_E_NOT_LOADED;
    return m_pfnGetDataSourceDef3(protocol, tag, def);
}

HRESULT CDeviceInfo::SimIO(const SimIORequest* request, VARIANT* value, DWORD elapsedMs) const {
    if (!m_pfnSimIO) return E_NOTIMPL;
    if (!m_bLoaded) return DRV_E_NOT_LOADED;
    return m_pfnSimIO(request, value, elapsedMs);
}

HRESULT CDeviceInfo::GetModbusBoundaries(LONG ignored, LONG functionCode, LONG* lowest,
                                         LONG* highest, LONG* maxCount) const {
    // A required export, so the loaded flag is enough and no null test of the slot is needed.
    if (!m_bLoaded) return DRV_E_NOT_LOADED;
    return m_pfnGetModbusBoundaries(ignored, functionCode, lowest, highest, maxCount);
}

HRESULT CDeviceInfo::IsModbusExRegMatchReq(LONG* flag) const {
    if (!m_bLoaded) return DRV_E_NOT_LOADED;
    return m_pfnIsModbusExRegMatchReq(flag);
}

// The null entry at 0 makes an index usable directly as a position and leaves 0 free to mean no
// module.
CDeviceTypes::CDeviceTypes() : m_byIndex(1, nullptr) {}

// Pointers handed out by FindOrLoad and GetAt end here, so no caller may keep one beyond the
// table's life.
CDeviceTypes::~CDeviceTypes() {
    std::lock_guard g(m_lock);
    m_byIndex.clear();
    m_byName.clear();  // each CDeviceInfo unloads its module
}

bool CDeviceTypes::FindListed(const std::string& name, int* number, CDeviceInfo** info,
                              WORD* index) {
    // For an unlisted name *number becomes -1, while *info and *index are not written.
    if (!DeviceTypeFromName(CHLVString(name.c_str()), *number)) return false;
    // A null info makes FindOrLoad return false, so *info is not read in that case.
    return FindOrLoad(name.c_str(), info, index, FALSE) && *info;
}

bool CDeviceTypes::FindOrLoad(const char* name, CDeviceInfo** info, WORD* index, BOOL zuvRule) {
    if (!info || !index) return false;
    std::string key = Lower(name);
    // Replaced before the lookup, so "ZUV" under the rule shares the entry of "kzuv". Without the
    // rule "zuv" is a module and entry of its own, though both have type number 32.
    if (zuvRule && key == "zuv") key = "kzuv";

    // Held while a module loads, so that threads asking for the same type at once load it
    // once. Loading runs only the module's own initialisers, which do not use this table.
    std::lock_guard g(m_lock);
    if (auto it = m_byName.find(key); it != m_byName.end()) {
        *info = it->second.get();
        *index = it->second->m_wIndex;
        return true;
    }
    // Stays outside the table until Load succeeds, so a failed name leaves no entry behind and
    // uses up no index.
    auto loaded = std::make_unique<CDeviceInfo>();
    // Indexes are 16 bits and never reused: the table is full after 65535 modules.
    if (!name || m_wCount == 0xFFFF || !loaded->Load(key.c_str())) {
        *info = nullptr;
        // The object is declared after the lock guard and so destroyed before it: the module is
        // freed while the lock is still held.
        return false;  // the object unloads on destruction
    }
    CDeviceInfo* p = loaded.get();
    // The count goes up before it is used: the first module gets 1, the position push_back then
    // gives it behind the null entry. Both steps must stay together under the lock.
    p->m_wIndex = ++m_wCount;
    int number = -1;
    DeviceTypeFromName(key.c_str(), number);
    p->m_nDeviceType = number;
    m_byIndex.push_back(p);
    // Moving the unique_ptr passes on ownership but does not move the object, so p and the entry
    // in m_byIndex remain valid.
    m_byName.emplace(key, std::move(loaded));
    *info = p;
    *index = p->m_wIndex;
    return true;
}

CDeviceInfo* CDeviceTypes::GetAt(WORD index) const {
    std::lock_guard g(m_lock);
    // The pointer may be used after the lock is released, since entries are removed only by the
    // destructor.
    return index < m_byIndex.size() ? m_byIndex[index] : nullptr;
}

// Also the highest index given: to visit all modules, run from 1 up to and including this value.
WORD CDeviceTypes::GetCount() const {
    std::lock_guard g(m_lock);
    return m_wCount;
}
