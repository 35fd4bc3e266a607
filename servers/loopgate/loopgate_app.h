// CLoopgateApp: the application object of the loopgate process: its names and extra INI
// keys, the HART channels, the channel names clients use, the COM server thread that
// registers the class objects and ends the server when the last client has gone, and the
// server's self-registration.
#pragma once

#include "platform/win/types.h"
#include "servers/framework/local_server.h"
#include "servers/loopgate/hart_channel.h"

// {C71A51E0-F3F2-11D5-9E6B-00500436F94C}
inline constexpr CLSID CLSID_Loopgate = {
    0xC71A51E0, 0xF3F2, 0x11D5, {0x9E, 0x6B, 0x00, 0x50, 0x04, 0x36, 0xF9, 0x4C}};
inline constexpr const char* kLoopgateProgId = "OrvikVessonic.loopgate.1";
inline constexpr const char* kLoopgateVersionIndependentProgId = "OrvikVessonic.loopgate";

using LoopgateObjectMap = LocalServerObjectMap;

class CLoopgateApp : public CLocalServerApp {
public:
    // The pauses of the COM server thread's shutdown (the clients get time to let go).
    static constexpr DWORD kShutdownNoticePause = 1000;
    static constexpr DWORD kDisconnectPause = 1000;
    static constexpr DWORD kStopChannelsPause = 3000;
    static constexpr DWORD kUninitPause = 500;

    CLoopgateApp();
    ~CLoopgateApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL InitServer(LPCSTR moduleFolder, LPCSTR baseName, LPCSTR iniPath) override;
    CChannel* CreateChannel() override { return CHartChannel::CreateObject(); }
    CChannel* GetChannelByName(const WCHAR* name, LONG* index, BOOL cut) override;
    void ReadServerSettings(LPCSTR iniPath) override;
    HRESULT RegisterClassEntries(BOOL reg) override;
    HRESULT SuspendClassObjects() override;
    void QuitComServerThread() override;

    HRESULT RegisterLoopgateServer(BOOL reg);
    HartServerSettings GetHartSettings() const;

private:
    CLoopgateBackup m_backup;

    // Set at the start of InitInstance and by ReadServerSettings, then read-only.
    LONG m_nLostHLVUpdates = 10;
    LONG m_nOldCmd9Value = 120;
    LONG m_nTryTimeForConfigQuery = 100;
    LONG m_nWaitTimeBeforeConfigQueryRetry = 2000;
    LONG m_nMinNoOfPollsBeforeConfigQuery = 1;
    LONG m_nMaxUpdateRateForPrioQuery = 30000;
};

CLoopgateApp* GetLoopgateApp();
