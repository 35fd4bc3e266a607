#include "servers/framework/app.h"

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "platform/win/codepage.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "servers/common/com_registration.h"
#include "servers/common/registry_helper.h"
#include "servers/framework/channel.h"

FILETIME g_ftServerStartTime{};

namespace {

std::atomic<CProtocolMasterApp*> g_pApp{nullptr};

std::string GuidText(REFGUID guid) {
    OLECHAR wide[40] = {};
    StringFromGUID2(guid, wide, 40);
    return hv::FromUtf16(wide);
}

HRESULT FromRegError(LONG err) {
    return err == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(err));
}

// True when the key has neither subkeys nor values.
bool KeyIsEmpty(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD subkeys = 0;
    DWORD values = 0;
    const LONG err = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                      &values, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return err == ERROR_SUCCESS && subkeys == 0 && values == 0;
}

// Reads the text of a string resource, cut to the texts' size.
CHLVString LoadAppText(UINT id) {
    CHLVString text;
    if (id && text.LoadString(id) && text.GetLength() > int(kAppTextSize - 1))
        text = text.Left(kAppTextSize - 1);
    return text;
}

}  // namespace

CRITICAL_SECTION& ItemValueLock() {
    static CRITICAL_SECTION* lock = [] {
        auto* cs = new CRITICAL_SECTION;  // lives as long as the process
        InitializeCriticalSection(cs);
        return cs;
    }();
    return *lock;
}

CProtocolMasterApp* GetProtocolMasterApp() {
    return g_pApp.load();
}

HRESULT RegisterClassImplCategory(REFCLSID clsid, REFGUID catid, LPCSTR description) {
    const std::string cat = GuidText(catid);
    HKEY key = nullptr;
    LONG err = RegCreateKeyExA(HKEY_CLASSES_ROOT, ("Component Categories\\" + cat).c_str(), 0,
                               nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (err != ERROR_SUCCESS) return FromRegError(err);
    const std::string text = description ? description : "";
    err = SetValueUnlessEqual(key, "409", REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    if (err != ERROR_SUCCESS) return FromRegError(err);
    const std::string impl = "CLSID\\" + GuidText(clsid) + "\\Implemented Categories\\" + cat;
    err = RegCreateKeyExA(HKEY_CLASSES_ROOT, impl.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &key, nullptr);
    if (err == ERROR_SUCCESS) RegCloseKey(key);
    return FromRegError(err);
}

HRESULT UnregisterClassImplCategory(REFCLSID clsid, REFGUID catid) {
    const std::string impl = "CLSID\\" + GuidText(clsid) + "\\Implemented Categories";
    const LONG err = RegDeleteKeyA(HKEY_CLASSES_ROOT, (impl + "\\" + GuidText(catid)).c_str());
    if (err != ERROR_SUCCESS && err != ERROR_FILE_NOT_FOUND) return FromRegError(err);
    if (KeyIsEmpty(HKEY_CLASSES_ROOT, impl)) RegDeleteKeyA(HKEY_CLASSES_ROOT, impl.c_str());
    return S_OK;
}

// ---- CProtocolMasterApp ----

CProtocolMasterApp::CProtocolMasterApp() : CProtocolMasterApp(StartedByServer{}) {
    OpenRunningMutex();
}

CProtocolMasterApp::CProtocolMasterApp(StartedByServer started) : CAppHelper(started) {
    m_hComQuit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CProtocolMasterApp* none = nullptr;
    g_pApp.compare_exchange_strong(none, this);
}

CProtocolMasterApp::~CProtocolMasterApp() {
    // Before anything of the application goes, so that the thread cannot reach it.
    CancelShutdownThread();
    // The channels call back into the application while they stop.
    m_channels.StopAll();
    for (LONG i = 0; i < CAppChannels::kSlotCount; ++i)
        if (CChannel* ch = m_channels.GetAt(i)) ch->CloseChannel();
    CProtocolMasterApp* self = this;
    g_pApp.compare_exchange_strong(self, nullptr);
    if (m_hComQuit) CloseHandle(m_hComQuit);
}

BOOL CProtocolMasterApp::InitServer(LPCSTR, LPCSTR, LPCSTR) {
    return FALSE;
}

void CProtocolMasterApp::ReadServerSettings(LPCSTR iniPath) {
    ReadCommonSettings(iniPath, hv::ProfileSnapshot(iniPath));
}

void CProtocolMasterApp::ReadCommonSettings(LPCSTR iniPath, const hv::ProfileSnapshot& ini) {
    auto read = [&ini](LPCSTR section, LPCSTR key, INT def) {
        return ini.GetInt(section, key, def);
    };
    m_nDebugLevel = static_cast<LONG>(read("DEBUG", "Level", 0));
    m_nAppendMode = static_cast<LONG>(read("DEBUG", "AppendMode", 1));
    m_dwMaxLogSize = read("DEBUG", "MaxSize", 1000000);
    m_nConsoleLevel = static_cast<LONG>(read("DEBUG", "Console", 0));
    m_nMaxTimeForBusyItem = static_cast<LONG>(read("PERFORMANCE", "MaxTimeForBusyItem", 20));
    m_nUseMultiCpu = static_cast<LONG>(read("PERFORMANCE", "UseMultiCPU", 1));
    m_bWatchdogEnabled = read("WATCHDOG", "Enabled", 1) != 0;
    // Compared as unsigned: a negative value is above the limit.
    DWORD watchdog = read("WATCHDOG", "TimeOut", 60000);
    if (watchdog < kMinWatchdogTimeout) watchdog = kMinWatchdogTimeout;
    if (watchdog > kMaxWatchdogTimeout) watchdog = kMaxWatchdogTimeout;
    m_dwWatchdogTimeout = watchdog;
    DWORD write = read("SYNC_WRITE", "TimeOut", static_cast<INT>(m_dwSyncWriteTimeout.load()));
    if (write < kMinSyncWriteTimeout) write = kMinSyncWriteTimeout;
    if (write > kMaxSyncWriteTimeout) write = kMaxSyncWriteTimeout;
    m_dwSyncWriteTimeout = write;
    // A start set it before its class was offered, when others may read it already.
    const CHLVString path = iniPath ? iniPath : "";
    if (path != m_strServerIniPath) m_strServerIniPath = path;
}

void CProtocolMasterApp::ReadSettingsAndOpenLog(LPCSTR iniPath, LPCSTR debugLogName) {
    if (m_bSettingsRead) return;
    m_bSettingsRead = true;
    ReadServerSettings(iniPath);
    if (!m_bRegister && !m_bUnregister && m_nDebugLevel != 0) {
        CHLVString logFolder;
        CRegistryHelper::GetSuiteLogFolder(logFolder, TRUE);
        CHLVString folder = logFolder + m_strBaseName + "/";
        if (!CreateDirectoryA(folder, nullptr) && GetLastError() != DWORD(ERROR_ALREADY_EXISTS))
            folder = logFolder;
        m_debugLog.Open(folder + (debugLogName ? debugLogName : ""), m_nDebugLevel,
                        m_nAppendMode != 0, m_dwMaxLogSize);
        if (m_nConsoleLevel != 0) m_debugLog.StartConsole(m_nConsoleLevel);
    }
    m_settingsRead.Open();
}

void CProtocolMasterApp::QuitComServerThread() {
    if (m_hComQuit) SetEvent(m_hComQuit);
}

void CProtocolMasterApp::RequestServerEnd() {
    if (SUCCEEDED(SuspendClassObjects()) && (m_dwComThreadId || m_hComThread))
        QuitComServerThread();
}

BOOL CProtocolMasterApp::InitInstanceCommon(REFGUID appGuid, LPCSTR baseName, LPCSTR iniBaseName,
                                            LPCSTR deviceTypeIniName, LPCSTR debugLogName,
                                            UINT vendorId, UINT descriptionId) {
    CProtocolMasterApp* none = nullptr;
    g_pApp.compare_exchange_strong(none, this);
    m_appGuid = appGuid;
    m_strBaseName = baseName ? baseName : "";
    m_dwMainThreadId = GetCurrentThreadId();
    m_dwCoInitMode = COINIT_MULTITHREADED;
    m_dwClassContext = CLSCTX_LOCAL_SERVER;

    const CHLVString moduleFolder = GetModuleFolder();
    const CHLVString dataFolder = GetDataFolder();
    m_strVendor = LoadAppText(vendorId);
    m_strDescription = LoadAppText(descriptionId);
    g_ftServerStartTime = GetStartTime();
    ItemValueLock();

    // The settings are read once the class is offered: the first call needs none of them, and
    // a server INI file that is missing, as mostly, would have its folder searched and watched
    // before the answer. Until then a thread that asks for them waits.
    m_settingsRead.Close();
    struct SettingsOpen {
        CStartGate& gate;
        ~SettingsOpen() { gate.Open(); }
    } settingsOpen{m_settingsRead};
    const CHLVString iniPath = moduleFolder + (iniBaseName ? iniBaseName : "") + ".ini";
    m_strServerIniPath = iniPath;
    m_strDeviceTypeIniPath = dataFolder + (deviceTypeIniName ? deviceTypeIniName : "");

    {
        // Started by COM: the switches stay in the command line for the COM layer.
        CHLVString probe = m_strCommandLine;
        m_bEmbedded = FindSwitch(probe, "Embedding") || FindSwitch(probe, "Automation");
    }
    m_bRegister = FindSwitch(m_strCommandLine, "regserver");
    m_bUnregister = FindSwitch(m_strCommandLine, "UnRegServer");

    UpdateClassObjectRegistry();

    // Such a process could offer nothing: it ends before it opens any line.
    if (m_bEmbedded && !m_bRegister && !m_bUnregister && ServedElsewhere()) {
        ReadSettingsAndOpenLog(iniPath, debugLogName);
        m_debugLog.Write("Served by another process: this start ends\n", 1);
        std::fprintf(stderr, "%s: served by another process; this start ends\n",
                     static_cast<const char*>(m_strBaseName));
        return FALSE;
    }
    const bool handedOver = !m_bEmbedded || m_bRegister || m_bUnregister || AwaitPreviousServer();
    // From the program's own headers, without a file read: the first status call finds it.
    ReadModuleVersion();

    // The class objects are offered before the server makes its channels, so that a client's
    // first call does not wait for them; a call that needs the channels waits for the load
    // (CAppChannels). The server runs from the moment it is offered, so that no client is
    // told it is not configured.
    BOOL initialised = FALSE;
    {
        std::optional<CAppChannels::LoadScope> load;
        if (!m_bRegister && !m_bUnregister) {
            load.emplace(m_channels);
            SetServerState(OPC_STATUS_RUNNING);
        }
        SetEvent(GetComThreadEvent(evGo));
        OfferClassObjects();
        // The COM server thread is made while the first client connects: it only ends the
        // server.
        StartComServerThread();
        OpenRunningMutex();
        ReadSettingsAndOpenLog(iniPath, debugLogName);
        if (!handedOver)
            m_debugLog.Write(
                "The previous server did not hand its lines over (the program log says why)\n", 1);
        initialised = InitServer(moduleFolder, m_strBaseName, iniPath);
    }
    if (!initialised) return FALSE;  // ExitInstance ends the COM server thread

    if (m_bRegister || m_bUnregister) {
        if (m_bRegister) RegisterServer();
        if (m_bUnregister) UnregisterServer();
        if (SUCCEEDED(SuspendClassObjects())) QuitComServerThread();
        return FALSE;
    }
    if (FAILED(RegisterServer())) m_debugLog.Write("Failed register server\n", 1);
    // Once, here: the stored mask holds only where the multi-processor rule does not replace it.
    if (m_nUseMultiCpu)
        SetMultiCpuAffinity(TRUE);
    else
        ApplyAffinity(ReadAffinityMask(m_strModuleName));
    return TRUE;
}

HRESULT CProtocolMasterApp::RegisterServer() {
    HRESULT hr = RegisterClassEntries(TRUE);
    if (FAILED(hr)) return hr;
    hr = RegisterTypeLibrary(TRUE);
    if (FAILED(hr)) return hr;
    hr = RegisterClassImplCategory(m_appGuid, CATID_OPCDAServer10,
                                   "OPC Data Access Servers Version 1.0");
    if (FAILED(hr)) return hr;
    return RegisterClassImplCategory(m_appGuid, CATID_OPCDAServer20,
                                     "OPC Data Access Servers Version 2.0");
}

HRESULT CProtocolMasterApp::UnregisterServer() {
    HRESULT hr = RegisterClassEntries(FALSE);
    if (FAILED(hr)) return hr;
    hr = RegisterTypeLibrary(FALSE);
    if (FAILED(hr)) return hr;
    hr = UnregisterClassImplCategory(m_appGuid, CATID_OPCDAServer10);
    if (FAILED(hr)) return hr;
    return UnregisterClassImplCategory(m_appGuid, CATID_OPCDAServer20);
}

CChannel* CProtocolMasterApp::GetChannel(LONG index) const {
    return m_channels.GetAt(index);
}

CChannel* CProtocolMasterApp::FindChannelByPort(LPCSTR port) const {
    return m_channels.FindByPort(port);
}

BOOL CProtocolMasterApp::IsCommunicationEnabled() {
    CHLVString text;
    if (!CRegistryHelper::GetString(HKEY_LOCAL_MACHINE, CSuiteSubkey("Communication"), "Enabled",
                                    text))
        return TRUE;
    return text.CompareNoCase("Yes") == 0;
}

void CProtocolMasterApp::LockAllChannels() {
    m_channels.LockAll();
}

void CProtocolMasterApp::UnlockAllChannels() {
    m_channels.UnlockAll();
}

void CProtocolMasterApp::StopChannelThreads() {
    for (LONG i = 0; i < CAppChannels::kSlotCount; ++i)
        if (CChannel* ch = m_channels.GetAt(i)) {
            ch->CloseChannel();
            ch->WaitForThreads(CChannel::kThreadLateStopWait);
        }
}

void CProtocolMasterApp::StopAll() {
    m_channels.StopAll();
    m_devices.Close();
}
