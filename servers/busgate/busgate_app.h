// CBusgateApp: the application object of the busgate process: its names, the Modbus channels,
// the channel names clients use, the device database opened at start-up, the COM server thread
// that registers the class objects and ends the server when the last client has gone, and the
// server's self-registration.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/win/types.h"
#include "servers/busgate/modbus_channel.h"
#include "servers/framework/local_server.h"

// {07864DD0-C47B-11D1-9117-00805FC11E1C}
inline constexpr CLSID CLSID_Busgate = {
    0x07864DD0, 0xC47B, 0x11D1, {0x91, 0x17, 0x00, 0x80, 0x5F, 0xC1, 0x1E, 0x1C}};
inline constexpr const char* kBusgateVersionedProgId = "OrvikVessonic.busgate.1";

inline constexpr const char* kBusgateDeviceDb = "Devicedb_bg.mdb";
inline constexpr const char* kBusgateProtocolName = "busgate";

using BusgateObjectMap = LocalServerObjectMap;

class CBusgateApp : public CLocalServerApp {
public:
    // The pauses of the COM server thread's shutdown (the clients get time to let go).
    static constexpr DWORD kShutdownNoticePause = 1000;
    static constexpr DWORD kDisconnectPause = 1000;
    static constexpr DWORD kStopChannelsPause = 1000;
    static constexpr DWORD kUninitPause = 500;
    // Bound of the main thread's wait for the device database thread.
    static constexpr DWORD kDeviceDbWait = 120000;

    CBusgateApp();
    ~CBusgateApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    HRESULT SuspendClassObjects() override;
    BOOL InitServer(LPCSTR moduleFolder, LPCSTR baseName, LPCSTR iniPath) override;
    CChannel* CreateChannel() override { return CModbusChannel::CreateObject(); }
    // The channel an item id's channel part names: 1 to 32, or BUSGATEn / BSGATEn.
    CChannel* GetChannelByName(const WCHAR* name, LONG* index, BOOL cut) override;
    HRESULT RegisterClassEntries(BOOL reg) override;

    HRESULT RegisterBusgateServer(BOOL reg);
    // The slot a channel text names; -1 for none.
    static LONG ChannelIndexOf(const std::string& text, BOOL cut);

    // Opens the device database on a thread of its own and waits for it (bounded); after a
    // failed open, opens it again. True when the device modes are known afterwards.
    BOOL OpenDeviceDatabase();
    // False while the device database could not be loaded: the devices' modes are unknown,
    // and no device may be written. An application that never opened one knows no modes to
    // keep (tests).
    BOOL AreDeviceModesKnown() const { return m_nDeviceDbState.load() >= 0; }
    // A write while the modes are unknown tries the database again, at most this often
    // (tests shorten it).
    static constexpr DWORD kDeviceDbRetryInterval = 30000;
    void SetDeviceDbRetryInterval(DWORD ms) { m_dwDeviceDbRetry = ms; }
    // Opens the database again when its last failed try is long enough ago; the modes' state.
    BOOL RetryDeviceDatabase();
    // The database client's templates path: the templates folder and "Server".
    static CHLVString DeviceDbTemplatePath();
    // False while the start's load knows that this channel (0-based) has no status key for
    // its disabled start to remove; true otherwise.
    bool MayHaveStatusKey(LONG index) const;

private:
    static DWORD DeviceDbThreadProc(LPVOID param);

    CBackup m_backup;  // the framework's, unchanged
    // 0 not opened, 1 loaded, -1 the last open failed; the tick of that failure.
    std::atomic<LONG> m_nDeviceDbState{0};
    std::atomic<DWORD> m_dwDeviceDbFailed{0};
    std::atomic<DWORD> m_dwDeviceDbRetry{kDeviceDbRetryInterval};
    std::mutex m_deviceDbOpen;  // one open at a time
    // Channels the start found without a status key, one bit each; 0 outside the start's load.
    std::atomic<uint32_t> m_absentStatusKeys{0};
};

CBusgateApp* GetBusgateApp();
