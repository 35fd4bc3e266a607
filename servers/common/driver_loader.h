// The driver loader of the servers and devcatalog: the process's table of loaded device-family
// driver modules and, per module, the addresses of its exports with guarded forwarding calls.
// A module is loaded only by a name of the device-type table and only from the program folder;
// once loaded it stays loaded for the life of the table.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "servers/common/driver_interface.h"
#include "servers/common/hlv_string.h"

class CDeviceInfo {
public:
    CDeviceInfo() = default;
    ~CDeviceInfo();
    CDeviceInfo(const CDeviceInfo&) = delete;
    CDeviceInfo& operator=(const CDeviceInfo&) = delete;

    // 1 when the module of the device-type name is loaded with all required exports, else 0
    // with the reason in m_dwLastError: ERROR_INVALID_NAME for a name that is not a device
    // type (paths and file names are not), ERROR_MOD_NOT_FOUND when the program folder has
    // no such module or it does not load, ERROR_PROC_NOT_FOUND when a required export is
    // missing.
    BOOL Load(const char* name);
    void Unload();

    // Forwarding calls. GetDataSourceDef: DRV_E_NOT_LOADED when not loaded. The optional ones:
    // E_NOTIMPL when the module lacks the export, else DRV_E_NOT_LOADED when not loaded.
    HRESULT GetDataSourceDef(LONG protocol, const WCHAR* tag, DataSourceDef* def) const;
    HRESULT GetDataSourceDef2(DataSourceDef* def) const;
    HRESULT GetDataSourceDef3(LONG protocol, const WCHAR* tag, DataSourceDef* def) const;
    HRESULT SimIO(const SimIORequest* request, VARIANT* value, DWORD elapsedMs) const;
    // Used by busgate; DRV_E_NOT_LOADED when not loaded.
    HRESULT GetModbusBoundaries(LONG ignored, LONG functionCode, LONG* lowest, LONG* highest,
                                LONG* maxCount) const;
    HRESULT IsModbusExRegMatchReq(LONG* flag) const;

    BOOL m_bLoaded = FALSE;
    HMODULE m_hModule = nullptr;
    PFN_GetDeviceInfo m_pfnGetDeviceInfo = nullptr;
    PFN_IsProtocolSupported m_pfnIsProtocolSupported = nullptr;
    PFN_GetDbBlockEntry m_pfnGetDbBlockEntry = nullptr;
    PFN_GetDbBlockFieldEntry m_pfnGetDbBlockFieldEntry = nullptr;
    PFN_GetDataSourceDef m_pfnGetDataSourceDef = nullptr;
    PFN_GetDeviceTag m_pfnGetDeviceTag = nullptr;
    PFN_InitDbBlockField m_pfnInitDbBlockField = nullptr;
    PFN_DecodeField m_pfnDecodeField = nullptr;
    PFN_DecodeProtocol m_pfnDecodeProtocol = nullptr;
    PFN_IsModbusExRegMatchReq m_pfnIsModbusExRegMatchReq = nullptr;
    PFN_GetModbusBoundaries m_pfnGetModbusBoundaries = nullptr;
    PFN_IsDirectScanSupported m_pfnIsDirectScanSupported = nullptr;
    PFN_DecodeBlockName m_pfnDecodeBlockName = nullptr;
    PFN_ReadDb m_pfnReadDb = nullptr;
    PFN_WriteDb m_pfnWriteDb = nullptr;
    PFN_SimIO m_pfnSimIO = nullptr;
    PFN_OptionalExport m_pfnFormatField = nullptr;
    PFN_GetDataSourceDef2 m_pfnGetDataSourceDef2 = nullptr;
    PFN_GetDataSourceDef3 m_pfnGetDataSourceDef3 = nullptr;
    PFN_OptionalExport m_pfnGetDecodeDataSource = nullptr;
    PFN_OptionalExport m_pfnGetGaugeAddress = nullptr;
    DWORD m_dwLastError = 0;
    WORD m_wIndex = 0;  // from 1, given by CDeviceTypes
    CHLVString m_strName;
    LONG m_nDeviceType = -1;

private:
    void ClearExports();
};

// The process's table of loaded modules. Safe to use from several threads: the table has one
// lock, held while a module is looked up or loaded.
class CDeviceTypes {
public:
    CDeviceTypes();
    virtual ~CDeviceTypes();
    CDeviceTypes(const CDeviceTypes&) = delete;
    CDeviceTypes& operator=(const CDeviceTypes&) = delete;

    // True with the module of the name and its table index. Names are device-type names,
    // compared without regard to case; with zuvRule set "zuv" stands for "kzuv". On failure
    // *info is null, *index is not written and a later call tries again.
    bool FindOrLoad(const char* name, CDeviceInfo** info, WORD* index, BOOL zuvRule);
    // FindOrLoad (without the zuv rule) for a name of the device-type table only, with its
    // type number: whatever else a client put into an item id's type part is refused before
    // any module is looked for.
    bool FindListed(const std::string& name, int* number, CDeviceInfo** info, WORD* index);
    // Null for index 0 and for indexes not given yet.
    CDeviceInfo* GetAt(WORD index) const;
    WORD GetCount() const;

private:
    mutable std::mutex m_lock;
    std::map<std::string, std::unique_ptr<CDeviceInfo>> m_byName;  // lower-case name
    std::vector<CDeviceInfo*> m_byIndex;                           // [0] stays null
    WORD m_wCount = 0;
};
