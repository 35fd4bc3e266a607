// CLoopgateApp: the application object of the loopgate process: its names and extra INI
// keys, the HART channels, the channel names clients use, the COM server thread that
// registers the class objects and ends the server when the last client has gone, and the
// server's self-registration.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/win/types.h"
#include "servers/framework/app.h"
#include "servers/framework/crash_handler.h"
#include "servers/loopgate/hart_channel.h"

// {C71A51E0-F3F2-11D5-9E6B-00500436F94C}
inline constexpr CLSID CLSID_Loopgate = {
    0xC71A51E0, 0xF3F2, 0x11D5, {0x9E, 0x6B, 0x00, 0x50, 0x04, 0x36, 0xF9, 0x4C}};
inline constexpr const char* kLoopgateProgId = "OrvikVessonic.loopgate.1";
inline constexpr const char* kLoopgateVersionIndependentProgId = "OrvikVessonic.loopgate";

// What the COM server thread needs of the OPC server objects: the class objects to
// register and the live objects to notify, disconnect and count at shutdown.
struct LoopgateObjectMap {
    struct Entry {
        CLSID clsid;
        std::function<hv::ComPtr<IUnknown>()> makeClassObject;
    };
    std::vector<Entry> entries;
    std::function<size_t()> liveObjects;   // server objects clients hold
    std::function<void()> notifyShutdown;  // ShutdownRequest to every sink, groups stopped
    std::function<void()> disconnectAll;   // CoDisconnectObject on every server object
    std::function<void()> deleteAll;       // what is left of the server objects
};

// The server's reference count (ATL's module object): the process ends when it drops to 0.
class CExeModule {
public:
    LONG Lock();
    // Returns the new count; at 0 the server stops taking activations and ends.
    LONG Unlock();
    LONG GetLockCount() const { return m_nLocks.load(); }

private:
    std::atomic<LONG> m_nLocks{0};
};

class CLoopgateApp : public CProtocolMasterApp {
public:
    // The pauses of the COM server thread's shutdown (the clients get time to let go).
    static constexpr DWORD kShutdownNoticePause = 1000;
    static constexpr DWORD kDisconnectPause = 1000;
    static constexpr DWORD kStopChannelsPause = 3000;
    static constexpr DWORD kUninitPause = 500;
    // Bound of the main thread's wait for the COM server thread's end.
    static constexpr DWORD kEndedWait = 60000;
    static constexpr DWORD kLivePollMs = 200;

    CLoopgateApp();
    ~CLoopgateApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL InitServer(LPCSTR moduleFolder, LPCSTR baseName, LPCSTR iniPath) override;
    BOOL StartComServerThread() override;
    CChannel* CreateChannel() override { return CHartChannel::CreateObject(); }
    CChannel* GetChannelByName(const WCHAR* name, LONG* index, BOOL cut) override;
    void ReadServerSettings(LPCSTR iniPath) override;
    HRESULT RegisterClassEntries(BOOL reg) override;
    HRESULT SuspendClassObjects() override;
    void QuitComServerThread() override;

    HRESULT RegisterLoopgateServer(BOOL reg);
    void SetObjectMap(LoopgateObjectMap map) { m_objectMap = std::move(map); }
    CExeModule& Module() { return m_module; }
    BOOL IsEnding() const { return m_bServerEnding.load(); }
    HartServerSettings GetHartSettings() const;
    // The pauses of the shutdown, shortened by tests.
    void SetShutdownPauses(DWORD notice, DWORD disconnect, DWORD stop, DWORD uninit);

private:
    static DWORD ComServerThreadProc(LPVOID param);
    DWORD ComServerThread();

    friend class CExeModule;
    std::atomic<BOOL> m_bServerEnding{FALSE};
    CExeModule m_module;
    LoopgateObjectMap m_objectMap;
    std::vector<DWORD> m_registrations;  // the COM server thread's
    std::vector<hv::ComPtr<IUnknown>> m_classObjects;
    CrashHandler m_crashHandler;
    CLoopgateBackup m_backup;

    // Set at the start of InitInstance and by ReadServerSettings, then read-only.
    LONG m_nLostHLVUpdates = 10;
    LONG m_nOldCmd9Value = 120;
    LONG m_nTryTimeForConfigQuery = 100;
    LONG m_nWaitTimeBeforeConfigQueryRetry = 2000;
    LONG m_nMinNoOfPollsBeforeConfigQuery = 1;
    LONG m_nMaxUpdateRateForPrioQuery = 30000;
    DWORD m_pauses[4] = {kShutdownNoticePause, kDisconnectPause, kStopChannelsPause, kUninitPause};
};

CLoopgateApp* GetLoopgateApp();
