// CProtocolMasterApp: the one application object of a protocol server process (loopgate,
// busgate). It owns the server settings of the server INI file, the channel list, the debug
// and error logs, the device database client, the server-wide item handles and the start-up
// and shutdown order between the main thread and the COM server thread. The protocol supplies
// its channels, names and COM server thread through the virtual operations.
#pragma once

#include <atomic>
#include <memory>

#include "platform/opcda/opcda.h"
#include "platform/win/profile.h"
#include "platform/win/sync.h"
#include "platform/win/types.h"
#include "servers/common/dev_reg_file.h"
#include "servers/common/hlv_string.h"
#include "servers/framework/app_helper.h"
#include "servers/framework/channel_list.h"
#include "servers/framework/debug_log.h"
#include "servers/framework/device_db.h"
#include "servers/framework/start_gate.h"

class CChannel;

// The OPC component categories (CATID_OPCDAServer10, CATID_OPCDAServer20) come from the OPC
// declarations.

// Registers clsid as implementing the category (making the category with its description when
// missing), or removes that registration; an emptied "Implemented Categories" key goes too.
HRESULT RegisterClassImplCategory(REFCLSID clsid, REFGUID catid, LPCSTR description);
HRESULT UnregisterClassImplCategory(REFCLSID clsid, REFGUID catid);

// The file time the OPC server objects report as the server's start.
extern FILETIME g_ftServerStartTime;
// The process-wide lock that serialises the OPC groups' reads of channel item values and
// their writes.
CRITICAL_SECTION& ItemValueLock();

class CProtocolMasterApp : public CAppHelper {
public:
    // A start reads the server INI file once its class is offered; a thread that asks for a
    // setting or the debug log before then waits for them at most this long.
    static constexpr DWORD kSettingsWait = 10000;
    static constexpr DWORD kMinWatchdogTimeout = 30000;
    static constexpr DWORD kMaxWatchdogTimeout = 600000;
    static constexpr DWORD kMinSyncWriteTimeout = 1000;
    static constexpr DWORD kMaxSyncWriteTimeout = 10000;

    CProtocolMasterApp();
    ~CProtocolMasterApp() override;

    // ---- what the derived application supplies ----
    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance() { return 0; }
    // Opens the error log, fills the channel list and starts the channels. Runs once the class
    // objects are offered, while the channel list keeps other threads waiting (CAppChannels).
    virtual BOOL InitServer(LPCSTR moduleFolder, LPCSTR baseName, LPCSTR iniPath);
    // A process started for a client whose class another process serves already.
    virtual bool ServedElsewhere() const { return false; }
    // Waits (bounded) until a previous process of this server that is still ending has let go
    // of its lines, so that the channels this one opens find them free; false when it did not.
    virtual bool AwaitPreviousServer() { return true; }
    // Starts the COM server thread and records its id and handle; once the class objects are
    // offered.
    virtual BOOL StartComServerThread() { return FALSE; }
    // Offers the class objects, at the go event.
    virtual void OfferClassObjects() {}
    virtual LONG ReservedHook(LONG value) {
        (void)value;
        return 0;
    }
    virtual CChannel* CreateChannel() = 0;
    virtual CChannel* GetChannelByName(const WCHAR* name, LONG* index, BOOL cut) = 0;
    virtual void ReadServerSettings(LPCSTR iniPath);
    // The framework's own keys, from a snapshot of iniPath that an override reads more from.
    void ReadCommonSettings(LPCSTR iniPath, const hv::ProfileSnapshot& ini);
    // The COM module's part of start-up and registration. The defaults do nothing.
    virtual HRESULT UpdateClassObjectRegistry() { return S_OK; }
    virtual HRESULT RegisterClassEntries(BOOL reg) {
        (void)reg;
        return S_OK;
    }
    virtual HRESULT RegisterTypeLibrary(BOOL reg) {
        (void)reg;
        return S_OK;
    }
    virtual HRESULT SuspendClassObjects() { return S_OK; }
    // Asks the COM server thread to quit (its message loop ends). The default sets the quit
    // event that a COM server thread waits on.
    virtual void QuitComServerThread();

    // The common start-up; true when the server is to keep running.
    BOOL InitInstanceCommon(REFGUID appGuid, LPCSTR baseName, LPCSTR iniBaseName,
                            LPCSTR deviceTypeIniName, LPCSTR debugLogName, UINT vendorId,
                            UINT descriptionId);
    HRESULT RegisterServer();
    HRESULT UnregisterServer();
    void RequestServerEnd() override;

    // ---- settings ----
    DWORD GetSyncWriteTimeout() const {
        AwaitSettings();
        return m_dwSyncWriteTimeout.load();
    }
    DWORD GetWatchdogTimeout() const {
        AwaitSettings();
        return m_dwWatchdogTimeout.load();
    }
    BOOL IsWatchdogEnabled() const {
        AwaitSettings();
        return m_bWatchdogEnabled.load();
    }
    void SetSyncWriteTimeout(DWORD ms) { m_dwSyncWriteTimeout = ms; }
    void SetWatchdogEnabled(BOOL enabled) { m_bWatchdogEnabled = enabled; }
    void SetWatchdogTimeout(DWORD ms) { m_dwWatchdogTimeout = ms; }
    LONG GetDebugLevel() const {
        AwaitSettings();
        return m_nDebugLevel.load();
    }
    void SetDebugLevel(LONG level) { m_nDebugLevel = level; }
    LONG GetAppendMode() const {
        AwaitSettings();
        return m_nAppendMode.load();
    }
    DWORD GetMaxLogSize() const {
        AwaitSettings();
        return m_dwMaxLogSize.load();
    }
    LONG GetConsoleLevel() const {
        AwaitSettings();
        return m_nConsoleLevel.load();
    }
    LONG GetMaxTimeForBusyItem() const {
        AwaitSettings();
        return m_nMaxTimeForBusyItem.load();
    }
    LONG GetUseMultiCpu() const {
        AwaitSettings();
        return m_nUseMultiCpu.load();
    }
    // Set before the class is offered, so it needs no wait.
    const CHLVString& GetServerIniPath() const { return m_strServerIniPath; }
    const CHLVString& GetDeviceTypeIniPath() const { return m_strDeviceTypeIniPath; }
    CDebug& DebugLog() {
        AwaitSettings();
        return m_debugLog;
    }
    CDebug& ErrorLog() { return m_errorLog; }
    CDevices& GetDevices() { return m_devices; }
    CDevRegFiles& GetDevRegFiles() { return m_devRegFiles; }
    const CHLVString& GetBaseName() const { return m_strBaseName; }

    // ---- channels ----
    DWORD NextItemHandle() { return m_nItemHandle.fetch_add(1) + 1; }
    CChannel* GetChannel(LONG index) const;
    CChannel* FindChannelByPort(LPCSTR port) const;
    static BOOL IsCommunicationEnabled();
    void LockAllChannels();
    void UnlockAllChannels();
    // Stops every channel's threads, each within the late-stop bound; the most derived
    // application calls it first in its destructor, as the threads call into all of it.
    void StopChannelThreads();
    void StopAll();
    CAppChannels& GetChannels() { return m_channels; }

    // ---- COM server thread ----
    std::atomic<DWORD> m_dwComThreadId{0};  // set by the COM server thread as it starts
    HANDLE m_hComThread = nullptr;
    HANDLE GetComQuitEvent() const { return m_hComQuit; }
    const CHLVString& GetCommandLine() const { return m_strCommandLine; }
    void SetCommandLine(LPCSTR text) { m_strCommandLine = text ? text : ""; }

protected:
    // A local server's application: see CAppHelper(StartedByServer).
    explicit CProtocolMasterApp(StartedByServer);

    // The settings and the debug log they open: read by the main thread once a start has
    // offered its class, then left as they are.
    void AwaitSettings() const { m_settingsRead.Await(kSettingsWait); }
    // The settings, and the debug log of a start that serves, unless already done.
    void ReadSettingsAndOpenLog(LPCSTR iniPath, LPCSTR debugLogName);
    CStartGate m_settingsRead;
    bool m_bSettingsRead = false;  // main thread's

    std::atomic<BOOL> m_bWatchdogEnabled{FALSE};
    std::atomic<DWORD> m_dwWatchdogTimeout{60000};
    std::atomic<DWORD> m_dwSyncWriteTimeout{1000};
    CAppChannels m_channels;
    std::atomic<LONG> m_nDebugLevel{0};
    std::atomic<LONG> m_nAppendMode{1};
    std::atomic<DWORD> m_dwMaxLogSize{1000000};
    std::atomic<LONG> m_nConsoleLevel{0};
    std::atomic<LONG> m_nMaxTimeForBusyItem{20};
    std::atomic<LONG> m_nUseMultiCpu{1};
    CHLVString m_strServerIniPath;
    CHLVString m_strDeviceTypeIniPath;
    CDevRegFiles m_devRegFiles;
    CDevices m_devices;
    std::atomic<DWORD> m_nItemHandle{0};
    CDebug m_debugLog;
    CDebug m_errorLog;
    CHLVString m_strBaseName;
    CHLVString m_strCommandLine;
    GUID m_appGuid{};
    HANDLE m_hComQuit = nullptr;
};

// The application object of this process; none before one is constructed.
CProtocolMasterApp* GetProtocolMasterApp();
