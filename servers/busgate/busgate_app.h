// CBusgateApp: the application object of the busgate process: its names, the Modbus channels,
// the channel names clients use, the device database opened at start-up, the COM server thread
// that registers the class objects and ends the server when the last client has gone, and the
// server's self-registration.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/win/types.h"
#include "servers/busgate/modbus_channel.h"
#include "servers/framework/app.h"
#include "servers/framework/crash_handler.h"

// {07864DD0-C47B-11D1-9117-00805FC11E1C}
inline constexpr CLSID CLSID_Busgate = {
    0x07864DD0, 0xC47B, 0x11D1, {0x91, 0x17, 0x00, 0x80, 0x5F, 0xC1, 0x1E, 0x1C}};
inline constexpr const char* kBusgateVersionedProgId = "OrvikVessonic.busgate.1";

inline constexpr const char* kBusgateDeviceDb = "Devicedb_bg.mdb";
inline constexpr const char* kBusgateProtocolName = "busgate";

// What the COM server thread needs of the OPC server objects: the class objects to register
// and the live objects to notify, disconnect and count at shutdown.
struct BusgateObjectMap {
    struct Entry {
        CLSID clsid;
        std::function<hv::ComPtr<IUnknown>()> makeClassObject;
    };
    std::vector<Entry> entries;
    std::function<size_t()> liveObjects;   // server objects clients hold
    std::function<void()> notifyShutdown;  // ShutdownRequest to every sink
    std::function<void()> disconnectAll;   // CoDisconnectObject on every server object
};

// The server's reference count: the process ends when it drops to 0.
class CExeModule {
public:
    LONG Lock();
    // The new count; at 0 the server stops taking activations and ends.
    LONG Unlock();
    LONG GetLockCount() const { return m_nLocks.load(); }

private:
    std::atomic<LONG> m_nLocks{0};
};

class CBusgateApp : public CProtocolMasterApp {
public:
    // The pauses of the COM server thread's shutdown (the clients get time to let go).
    static constexpr DWORD kShutdownNoticePause = 1000;
    static constexpr DWORD kDisconnectPause = 1000;
    static constexpr DWORD kStopChannelsPause = 1000;
    static constexpr DWORD kUninitPause = 500;
    // Bounds of the main thread's waits for the COM server and device database threads.
    static constexpr DWORD kEndedWait = 60000;
    static constexpr DWORD kDeviceDbWait = 120000;
    static constexpr DWORD kLivePollMs = 200;

    CBusgateApp();
    ~CBusgateApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL StartComServerThread() override;
    HRESULT SuspendClassObjects() override;
    BOOL InitServer(LPCSTR moduleFolder, LPCSTR baseName, LPCSTR iniPath) override;
    CChannel* CreateChannel() override { return CModbusChannel::CreateObject(); }
    // The channel an item id's channel part names: 1 to 32, or BUSGATEn / BSGATEn.
    CChannel* GetChannelByName(const WCHAR* name, LONG* index, BOOL cut) override;
    HRESULT RegisterClassEntries(BOOL reg) override;

    HRESULT RegisterBusgateServer(BOOL reg);
    // The slot a channel text names; -1 for none.
    static LONG ChannelIndexOf(const std::string& text, BOOL cut);

    void SetObjectMap(BusgateObjectMap map) { m_objectMap = std::move(map); }
    CExeModule& Module() { return m_module; }
    BOOL IsEnding() const { return m_bServerEnding.load(); }
    // Opens the device database on a thread of its own and waits for it (bounded).
    void OpenDeviceDatabase();
    // The database client's templates path: the templates folder and "Server".
    static CHLVString DeviceDbTemplatePath();

private:
    static DWORD ComServerThreadProc(LPVOID param);
    DWORD ComServerThread();
    static DWORD DeviceDbThreadProc(LPVOID param);

    friend class CExeModule;
    std::atomic<BOOL> m_bServerEnding{FALSE};
    CExeModule m_module;
    BusgateObjectMap m_objectMap;
    std::vector<DWORD> m_registrations;  // the COM server thread's
    std::vector<hv::ComPtr<IUnknown>> m_classObjects;
    CrashHandler m_crashHandler;
    CBackup m_backup;  // the framework's, unchanged
};

CBusgateApp* GetBusgateApp();
