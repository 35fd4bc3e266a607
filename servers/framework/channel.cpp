#include "servers/framework/channel.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/registry/registry.h"
#include "platform/serial/port.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "platform/win/sync.h"
#include "platform/win/time.h"
#include "servers/common/registry_helper.h"
#include "servers/framework/app.h"

namespace {

bool IsWatchdogStatus(LONG status) {
    return status == KVR_E_WATCHDOG_TIMEOUT || status == KVR_E_WATCHDOG_TIMEOUT_REPEATED;
}

// A folder below the suite log folder, created when missing; the suite log folder itself
// when it cannot be made.
CHLVString LogSubFolder(const CHLVString& name) {
    CHLVString logFolder;
    CRegistryHelper::GetSuiteLogFolder(logFolder, TRUE);
    const CHLVString folder = logFolder + name + "/";
    if (CreateDirectoryA(folder, nullptr) || GetLastError() == DWORD(ERROR_ALREADY_EXISTS))
        return folder;
    return logFolder;
}

}  // namespace

WriteJob::~WriteJob() {
    if (hEvent) CloseHandle(hEvent);
}

// ---- construction ----

CChannel::CChannel(BOOL hexLogging) : m_bHexLogging(hexLogging) {
    m_hStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_hThreadEnded = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_hWatchdogEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_hWorkEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_hWatchdogStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

CChannel::~CChannel() {
    if (m_bListening) CDeviceChangeNotifier::GetInstance()->RemoveListener(this);
    CloseChannel();
    if (m_hWatchdogThread) {
        // A watchdog that did not stop in StopThreads gets one more bounded chance; past it
        // the channel goes and the fault is in the error log.
        if (WaitForSingleObject(m_hWatchdogThread, kWatchdogStopWait) != WAIT_OBJECT_0)
            ErrorLine("Watch Dog thread did not stop; the channel is deleted while it runs.");
        CloseHandle(m_hWatchdogThread);
    }
    if (m_hPollThread) CloseHandle(m_hPollThread);
    {
        std::lock_guard<std::mutex> guard(m_debugFileLock);
        if (m_pDebugFile) std::fclose(m_pDebugFile);
        m_pDebugFile = nullptr;
    }
    for (HANDLE h : {m_hStopEvent, m_hThreadEnded, m_hWatchdogEvent, m_hWorkEvent, m_hWatchdogStop})
        if (h) CloseHandle(h);
    // The queries let go of their items first (the last of them may still forget theirs
    // here), then the items still registered lose the channel's reference.
    m_queries.DeleteAll();
    hv::HandleMap<DWORD, CDevDef*> items;
    {
        std::lock_guard<std::mutex> guard(m_itemMapLock);
        items.swap(m_itemHandles);
        m_itemIds.Clear();
    }
    for (auto& [handle, item] : items) {
        item->DetachChannel();
        item->Release();
    }
}

BOOL CChannel::InitChannel(LONG channelNumber) {
    m_nChannelNumber = channelNumber;
    std::lock_guard<std::recursive_mutex> guard(m_logLock);
    m_channelLog.SetFileName("MasterLog", "TXT");
    if (m_bHexLogging)
        m_channelLog.SetHexMode();
    else
        m_channelLog.SetCharacterMode();
    // Entered only now that the object is complete, so that no notification reaches it
    // half-built.
    if (!m_bListening) {
        CDeviceChangeNotifier::GetInstance()->AddListener(this);
        m_bListening = TRUE;
    }
    return TRUE;
}

// ---- defaults of the supplied operations ----

HRESULT CChannel::DecodeItem(const WCHAR*, WORD*, DWORD*, DataSourceDef*, BOOL) {
    return E_NOTIMPL;
}
LONG CChannel::GetChannelProperty(LPCSTR, VARIANT*) {
    return kCommLogUnknownProperty;
}
LONG CChannel::SetChannelProperty(LPCSTR, const VARIANT&) {
    return kCommLogUnknownProperty;
}
LONG CChannel::GetChannelProperties(LONG* count, VARIANT*, VARIANT*) {
    if (count) *count = 0;
    return 0;
}
HRESULT CChannel::ReadDevice(std::vector<CDevDef*>&, LONG) {
    return E_NOTIMPL;
}
HRESULT CChannel::StartDeviceOperation(std::shared_ptr<CTransaction>) {
    return E_NOTIMPL;
}
HRESULT CChannel::WriteDeviceAsync(WORD, const WriteEntry*, DWORD) {
    return E_NOTIMPL;
}
LONG CChannel::WriteItems(WriteJob* job) {
    if (!job) return -1;
    AbandonWrites(job->entries.data(), job->dwCount, job->dwToken, E_NOTIMPL);
    return 0;
}
LONG CChannel::SearchBurstModeDevice(LONG*, CHLVString*, LONG*, LONG*) {
    return 1;
}
LONG CChannel::SearchBurstModeDevice2(LONG*, CHLVString*, LONG*, LONG*, LONG*) {
    return 1;
}

// ---- logging to the server logs ----

void CChannel::DebugLine(const char* text) const {
    CProtocolMasterApp* app = GetProtocolMasterApp();
    if (app && app->GetDebugLevel() != 0) app->DebugLog().Write(text, 1);
}

void CChannel::ErrorLine(const char* text) const {
    if (CProtocolMasterApp* app = GetProtocolMasterApp()) app->ErrorLog().Write(text, 1);
}

// ---- settings ----

BOOL CChannel::ReadSettings(LPCSTR iniPath) {
    // Every channel of a start reads these: the file is looked up once per channel.
    return ReadSettings(hv::ProfileSnapshot(iniPath));
}

BOOL CChannel::ReadSettings(const hv::ProfileSnapshot& ini) {
    const CHLVString device = GetCommDevice();
    auto read = [&ini](LPCSTR section, LPCSTR key, INT def) {
        return static_cast<LONG>(ini.GetInt(section, key, def));
    };
    m_nFifoEnabled = read(device, "FIFO_ENABLED", 1);
    m_nFifoReceiveBuffer = read(device, "FIFO_REC_BUFFER", 14);
    m_nQueryRate = read("NON_RESPONDING_DEVICES", "QUERY_RATE", 30000);
    m_nQuerySeldomEnabled = read("NON_RESPONDING_DEVICES", "QUERY_SELDOM_ENABLED", 1);
    m_nMaxTryTimeForQuery = read("NON_RESPONDING_DEVICES", "MaxTryTimeForQuery", 60000);
    m_nChannelThreadPriority = read("GENERAL", "CHANNEL_THREAD_PRIO", 0);
    m_nPollThreadUpdateRate = read("PERFORMANCE", "PollThreadUpdateRate", 30);
    {
        std::lock_guard<std::mutex> guard(m_debugFileLock);
        m_nDebugLevel = read("DEBUG", "Level", 0);
    }
    m_nCheckAlwaysValues = read("PERFORMANCE", "CHECK_ALWAYS_VALUES", 0);
    m_nNumQueriesNoChangeCfg = read("PERFORMANCE", "NUM_QUERIES_NO_CHANGE_CFG", 3);
    OpenDebugFile();
    return TRUE;
}

void CChannel::OpenDebugFile() {
    std::lock_guard<std::mutex> guard(m_debugFileLock);
    if (m_nDebugLevel == 0 || m_bDebugFileOpen) return;
    CHLVString base = m_strInstanceName;
    if (const int dot = base.Find('.'); dot >= 0) base = base.Left(dot);
    const CHLVString path = LogSubFolder(base) + m_strInstanceName + ".log";
    m_pDebugFile = std::fopen(path, "w");
    m_bDebugFileOpen = m_pDebugFile != nullptr;
}

void CChannel::WriteLog(LPCSTR text) {
    std::lock_guard<std::mutex> guard(m_debugFileLock);
    if (m_nDebugLevel == 0 || !m_pDebugFile) return;
    char when[128];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local) || std::strftime(when, sizeof(when), "%x %X", &local) == 0)
        std::snprintf(when, sizeof(when), "Invalid DateTime");
    std::fprintf(m_pDebugFile, "%s :%s\n", when, text ? text : "");
    std::fflush(m_pDebugFile);
}

void CChannel::ChannelLog(const char* format, ...) const {
    {
        std::lock_guard<std::mutex> guard(m_debugFileLock);
        if (m_nDebugLevel == 0) return;
    }
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    const_cast<CChannel*>(this)->WriteLog(line);
}

LONG CChannel::BeginSettingsEdit() {
    if (m_nSettingsClaim.fetch_add(1) != 0) {
        m_nSettingsClaim.fetch_sub(1);
        return KVR_E_SETTINGS_CLAIMED;
    }
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_PendingSettings = m_CurrentSettings;
    return 0;
}

BOOL CChannel::EndSettingsEdit() {
    if (m_nSettingsClaim.fetch_sub(1) == 1) return FALSE;
    m_nSettingsClaim.fetch_add(1);
    return TRUE;
}

HRESULT CChannel::ApplySettings() {
    Lock();
    ChannelSettings saved;
    {
        std::lock_guard<std::mutex> guard(m_settingsLock);
        saved = m_CurrentSettings;
        m_CurrentSettings = m_PendingSettings;
    }
    const HRESULT hr = StartChannel();
    if (FAILED(hr)) {
        {
            std::lock_guard<std::mutex> guard(m_settingsLock);
            m_CurrentSettings = saved;
        }
        StartChannel();
    } else if (!m_bStarted) {
        SetAllItemsQuality(OPC_QUALITY_OUT_OF_SERVICE);
    }
    Unlock();
    return hr;
}

ChannelSettings CChannel::GetSettings() const {
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return m_CurrentSettings;
}

void CChannel::SetSettings(const ChannelSettings& settings) {
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_CurrentSettings = settings;
}

ChannelSettings CChannel::GetPendingSettings() const {
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return m_PendingSettings;
}

void CChannel::SetPendingSettings(const ChannelSettings& settings) {
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_PendingSettings = settings;
}

BOOL CChannel::IsEnabled() const {
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return m_CurrentSettings.IsEnabled();
}

CHLVString CChannel::GetCommDevice() const {
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return CHLVString(static_cast<const char*>(m_CurrentSettings.CommDevice()));
}

bool IsCharacterDevice(const CHLVString& name, std::string* why) {
    DWORD error = 0;
    const std::string path =
        hv::serial::ResolvePortName(static_cast<const char*>(name), &error, why);
    if (path.empty()) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (why) *why = "no such device " + path;
        return false;
    }
    if (!S_ISCHR(st.st_mode)) {
        if (why) *why = path + " is not a character device";
        return false;
    }
    return true;
}

namespace {
constexpr const char* kRedundancySubkey = "Redundancy\\Vatkeeper";
constexpr LONG kChannelDisabled = LONG(0xC004106A);
}  // namespace

LONG CChannel::ReadRedundancyMode(BOOL force) {
    LONG silent;
    {
        std::lock_guard<std::mutex> guard(m_settingsLock);
        silent = m_CurrentSettings.nValues[ChannelSettings::kSilentInBackupModeValue];
    }
    if (!silent && !force) return 1;
    DWORD mode = 0;
    if (!CRegistryHelper::GetDWORD(HKEY_CURRENT_USER, CSuiteSubkey(kRedundancySubkey), "ServerMode",
                                   mode))
        return 1;
    return mode == 2 ? 0 : 1;
}

CRedundancyWatch::CRedundancyWatch(CChannel& channel) : m_channel(channel) {
    const std::string key = std::string(kSuiteKey) + "\\" + kRedundancySubkey;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &m_hKey) == ERROR_SUCCESS) {
        m_hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        RegNotifyChangeKeyValue(m_hKey, FALSE, REG_NOTIFY_CHANGE_LAST_SET, m_hEvent, TRUE);
    } else {
        m_hKey = nullptr;
    }
    m_channel.SetActive(m_channel.ReadRedundancyMode(FALSE));
}

CRedundancyWatch::~CRedundancyWatch() {
    if (m_hEvent) CloseHandle(m_hEvent);
    if (m_hKey) RegCloseKey(m_hKey);
}

void CRedundancyWatch::Follow() {
    if (!m_hEvent || WaitForSingleObject(m_hEvent, 0) != WAIT_OBJECT_0) return;
    m_channel.SetActive(m_channel.ReadRedundancyMode(FALSE));
    ResetEvent(m_hEvent);
    RegNotifyChangeKeyValue(m_hKey, FALSE, REG_NOTIFY_CHANGE_LAST_SET, m_hEvent, TRUE);
}

void CDeviceOpenRequest::Request() {
    // Both under the lock: an attempt that ends meanwhile sees the request and keeps the wait.
    std::lock_guard<std::mutex> guard(m_lock);
    m_bPending = true;
    m_bRequested = true;
}

void CDeviceOpenRequest::AttemptEnded() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_bRequested.load()) return;
        m_bPending = false;
    }
    m_done.notify_all();
}

void CDeviceOpenRequest::Cancel() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bPending = false;
    }
    m_done.notify_all();
}

bool CDeviceOpenRequest::Wait(DWORD timeoutMs) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_done.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                           [this] { return !m_bPending; });
}

CommSettings CChannel::MakeLineSettings(CSerialDevice& port, const ChannelSettings& s,
                                        LONG preSendDelay) const {
    CommSettings cs;
    port.GetSettings(&cs);
    cs.dwSize = COMM_SETTINGS_SIZE;
    cs.dwFlags = (cs.dwFlags & ~kChannelLineFlagsCleared) | kChannelLineFlagsSet;
    cs.BaudRate = DWORD(s.nValues[ChannelSettings::kBaudrateValue]);
    cs.ByteSize = BYTE(s.nValues[ChannelSettings::kDatabitsValue]);
    cs.Parity = BYTE(s.nValues[ChannelSettings::kParityValue]);
    cs.StopBits = BYTE(s.nValues[ChannelSettings::kStopbitsValue]);
    cs.ModemType = s.nValues[ChannelSettings::kModemTypeValue];
    cs.RetryCount = s.nValues[ChannelSettings::kNumRetryValue];
    cs.ShortResponseTimeout = s.nValues[ChannelSettings::kResponseTimeOutShortValue];
    cs.Handshake = s.nValues[ChannelSettings::kHandShakingValue];
    cs.PreSendDelay = preSendDelay;
    cs.RecvErrorPause = 300;
    cs.DebugFlag = m_nDebugLevel != 0 ? 1 : 0;
    return cs;
}

bool CChannel::WaitForWork(DWORD ms) {
    const HANDLE waits[2] = {m_hStopEvent, m_hWorkEvent};
    return WaitForMultipleObjects(2, waits, FALSE, ms) == WAIT_OBJECT_0;
}

bool CChannel::IdleWait(DWORD passSleep, DWORD bound) {
    DWORD ms = std::min(kIdleWaitMs, bound);
    if (CProtocolMasterApp* app = GetProtocolMasterApp())
        ms = std::min(ms, std::max<DWORD>(app->GetWatchdogTimeout() / 2, 1));
    const DWORD due = m_queries.MsUntilDue();
    ms = std::min(ms, due > passSleep ? due - passSleep : 0);
    return WaitForWork(ms);
}

BOOL CChannel::StartOpeningDevice() {
    m_openRequest.Request();
    WakePollThread();
    const BOOL created = StartPollThread();
    if (!created && !m_hPollThread) m_openRequest.Cancel();  // no thread will open it
    m_bStarted = TRUE;
    StartWatchdog();
    return created;
}

void CChannel::StopAsDisabled(const std::function<void()>& closeDevice) {
    if (m_bStarted) {
        StopThreads();
        closeDevice();
    }
    m_bStarted = FALSE;
    SetChannelStatus(kChannelDisabled);
}

// ---- items ----

LONG CChannel::RegisterItem(LPCSTR /*itemId*/, DWORD& handle, CDevDef* item) {
    CProtocolMasterApp* app = GetProtocolMasterApp();
    handle = app ? app->NextItemHandle() : 0;
    item->SetHandle(handle);
    item->AddRef();
    std::lock_guard<std::mutex> guard(m_itemMapLock);
    m_itemIds.Insert(item);
    m_itemHandles.emplace(handle, item);
    return 0;
}

BOOL CChannel::FindItemHandle(LPCSTR itemId, DWORD& handle) const {
    std::lock_guard<std::mutex> guard(m_itemMapLock);
    const CDevDef* item = m_itemIds.Find(itemId ? itemId : "");
    if (!item) return FALSE;
    handle = item->GetHandle();
    return TRUE;
}

CDevDef* CChannel::GetItemByHandle(DWORD handle) const {
    std::lock_guard<std::mutex> guard(m_itemMapLock);
    return m_itemHandles.Get(handle);
}

CDevDef* CChannel::AcquireItemByHandle(DWORD handle) const {
    std::lock_guard<std::mutex> guard(m_itemMapLock);
    CDevDef* item = m_itemHandles.Get(handle);
    if (item) item->AddRef();
    return item;
}

CDevDef* CChannel::AcquireItem(LPCSTR itemId) const {
    std::lock_guard<std::mutex> guard(m_itemMapLock);
    CDevDef* item = m_itemIds.Find(itemId ? itemId : "");
    if (item) item->AddRef();
    return item;
}

void CChannel::ForgetItemIfUnused(DWORD handle, const CDevDef* item) {
    CDevDef* forgotten = nullptr;
    {
        // References are taken from the maps only under this lock: a count of one here is the
        // maps' own and cannot rise, so no look-up hands out the item once it is erased.
        std::lock_guard<std::mutex> guard(m_itemMapLock);
        auto it = m_itemHandles.find(handle);
        if (it == m_itemHandles.end() || it->second != item) return;
        if (it->second->GetRefCount() != 1) return;
        forgotten = it->second;
        m_itemHandles.erase(it);
        m_itemIds.Erase(forgotten);
    }
    // Outside the map lock: the release frees the item.
    forgotten->Release();
}

LONG CChannel::ForgetItem(DWORD handle) {
    CDevDef* item = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_itemMapLock);
        auto it = m_itemHandles.find(handle);
        if (it == m_itemHandles.end()) return OPC_E_INVALIDHANDLE;
        item = it->second;
        m_itemHandles.erase(it);
        m_itemIds.Erase(item);
    }
    // Outside the map lock: the release may free the item.
    item->Release();
    return 0;
}

size_t CChannel::GetItemCount() const {
    std::lock_guard<std::mutex> guard(m_itemMapLock);
    return m_itemHandles.size();
}

void CChannel::MarkQueriesUnanswered() {
    CProtocolQueryList& list = GetQueryList();
    for (int i = 0; i < list.GetSize(); ++i) {
        CProtocolQuery* q = list.GetAt(i);
        if (!q) continue;
        q->Lock();
        q->SetStatus(QUERY_STATUS_NOT_ANSWERED);
        q->Unlock();
    }
}

void CChannel::SetAllItemsQuality(WORD quality) {
    WriteLog("Change state of all items");
    // A snapshot with references of its own: clients may register and forget items meanwhile,
    // and the watchdog thread must not wait for the channel lock.
    std::vector<CDevDef*> items;
    {
        std::lock_guard<std::mutex> guard(m_itemMapLock);
        items.reserve(m_itemHandles.size());
        for (auto& [handle, item] : m_itemHandles) {
            item->AddRef();
            items.push_back(item);
        }
    }
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    for (CDevDef* item : items) {
        // A record of its own: the item's value record belongs to the poll thread.
        CItemValue record;
        record.ftTime = now;
        record.wQuality = quality;
        record.vValue.vt = item->GetVarType();
        item->UpdateValue(&record, FALSE, nullptr, 0, FALSE);
        item->Release();
    }
    WriteLog("end");
}

void CChannel::SetQueryItemsValue(CProtocolQuery* query, void* deviceContext) {
    if (!query) return;
    if (!Lock(kQueryItemsLockWait)) {
        // A mutex abandoned by a thread that ended holding it is owned all the same: give it
        // back (a no-op when the wait timed out).
        Unlock();
        WriteLog("SetQueryItemsValue: channel lock busy, values of this pass skipped");
        return;
    }
    if (m_bStarted) {
        const LONG status = query->GetStatus(TRUE);
        for (auto& [slot, item] : query->Items()) {
            if (!item) continue;
            item->UpdateValue(&item->GetValueRecord(), FALSE, deviceContext, 0, FALSE);
            item->SetStatus(status);
        }
    }
    Unlock();
}

// ---- threads ----

DWORD CChannel::ProtocolThreadProc(LPVOID param) {
    auto* self = static_cast<CChannel*>(param);
    if (!self) return static_cast<DWORD>(-1);
    HANDLE ended = self->Run();
    if (ended) SetEvent(ended);
    self->m_nRunningThreads.fetch_sub(1);
    return 0;
}

BOOL CChannel::StartPollThread() {
    if (m_hPollThread) {
        if (WaitForSingleObject(m_hPollThread, 0) != WAIT_OBJECT_0) return FALSE;  // runs
        CloseHandle(m_hPollThread);
        m_hPollThread = nullptr;
    }
    ResetEvent(m_hStopEvent);
    ResetEvent(m_hThreadEnded);
    m_nRunningThreads.fetch_add(1);
    m_hPollThread = CreateThread(nullptr, 0, &CChannel::ProtocolThreadProc, this, 0, nullptr);
    if (!m_hPollThread) {
        m_nRunningThreads.fetch_sub(1);
        return FALSE;
    }
    ApplyThreadPriority(m_hPollThread);
    return TRUE;
}

void CChannel::ApplyThreadPriority(HANDLE thread) {
    const LONG level = m_nChannelThreadPriority;
    if (level == THREAD_PRIORITY_NORMAL) return;
    if (SetThreadPriority(thread, int(level))) {
        if (level > THREAD_PRIORITY_NORMAL) m_bPriorityRaised = TRUE;
        return;
    }
    if (m_bPriorityRefusalLogged.exchange(true)) return;
    CHLVString line;
    line.Format(
        "The system refused thread priority %ld (CHANNEL_THREAD_PRIO) for the threads of "
        "channel %s; they run at normal priority. A raise needs CAP_SYS_NICE or a "
        "higher RLIMIT_NICE for the server.",
        long(level), static_cast<LPCSTR>(GetCommDevice()));
    ErrorLine(line);
}

BOOL CChannel::StartWatchdog() {
    if (!IsEnabled()) return FALSE;
    CProtocolMasterApp* app = GetProtocolMasterApp();
    if (app && app->IsWatchdogEnabled() && !m_hWatchdogThread) {
        ResetEvent(m_hWatchdogStop);
        ResetEvent(m_hWatchdogEvent);
        m_nWatchdogRun.fetch_add(1);
        m_nRunningThreads.fetch_add(1);
        m_hWatchdogThread =
            CreateThread(nullptr, 0, &CChannel::WatchdogThreadProc, this, 0, &m_dwWatchdogThreadId);
        if (!m_hWatchdogThread) {
            m_nRunningThreads.fetch_sub(1);
            m_nWatchdogRun.fetch_sub(1);
        }
    }
    return m_hWatchdogThread != nullptr;
}

DWORD CChannel::WatchdogThreadProc(LPVOID param) {
    auto* self = static_cast<CChannel*>(param);
    self->WatchdogThread();
    self->m_nRunningThreads.fetch_sub(1);
    return 0;
}

void CChannel::WatchdogThread() {
    // Give the poll loop time to start; a stop cuts the wait short.
    if (WaitForSingleObject(m_hWatchdogStop, m_dwWatchdogStartDelay) == WAIT_OBJECT_0) return;
    LONG timeouts = 0;
    bool timedOut = false;
    const HANDLE waits[2] = {m_hWatchdogStop, m_hWatchdogEvent};
    while (m_nWatchdogRun.load() > 0) {
        CProtocolMasterApp* app = GetProtocolMasterApp();
        const DWORD timeout = app ? app->GetWatchdogTimeout() : 60000;
        const DWORD r = WaitForMultipleObjects(2, waits, FALSE, timeout);
        if (r == WAIT_OBJECT_0) break;
        if (r == WAIT_OBJECT_0 + 1) {
            ResetEvent(m_hWatchdogEvent);
            if (timedOut) {
                timedOut = false;
                timeouts = 0;
                LONG status = m_nChannelStatus.load();
                if (IsWatchdogStatus(status) &&
                    m_nChannelStatus.compare_exchange_strong(status, 0)) {
                    DebugLine(
                        "The system recovered after watchdog timeout. Change channel "
                        "status to OK.");
                    ErrorLine("The system recovered after watchdog timeout. Channel status is OK.");
                }
            }
            continue;
        }
        if (r != WAIT_TIMEOUT) {
            ErrorLine("Watch Dog thread: waiting for the heartbeat failed; the watchdog ends.");
            break;
        }
        timedOut = true;
        ++timeouts;
        m_nWatchdogTimeoutTotal.fetch_add(1);
        WatchdogTimedOut(timeouts);
    }
}

void CChannel::WatchdogTimedOut(LONG timeouts) {
    DebugLine("Watchdog timed out. The system must be manually Shutdown.");
    SetAllItemsQuality(OPC_QUALITY_COMM_FAILURE);
    // Past 15 consecutive time-outs the channel stays in the repeated state: it does not
    // fall back to the first code every 16th time.
    const LONG status = m_nChannelStatus.load();
    const LONG code = (timeouts > 15 || status == KVR_E_WATCHDOG_TIMEOUT_REPEATED)
                          ? KVR_E_WATCHDOG_TIMEOUT_REPEATED
                          : KVR_E_WATCHDOG_TIMEOUT;
    // The channel status follows every time-out: after a recovery the registry may still hold
    // the code, and the channel must fail again all the same.
    m_nChannelStatus = code;
    if (code == m_nRegistryStatus.load()) return;
    WriteRegistryStatus(code);
    CHLVString line;
    line.Format("Watchdog timed out! Error code: %0x \t Timeout count: %d", code, timeouts);
    ErrorLine(line);
    DebugLine(line);
}

BOOL CChannel::WriteRegistryStatus(LONG status) {
    if (status == m_nRegistryStatus.load()) return TRUE;
    CHLVString key;
    key.Format("%s\\%s\\%d", "Communication", static_cast<const char*>(GetProgID()),
               m_nChannelNumber + 1);
    const BOOL ok = CRegistryHelper::WriteDWORD(HKEY_CURRENT_USER, CSuiteSubkey(key), "Status",
                                                static_cast<DWORD>(status));
    m_nRegistryStatus = status;
    return ok;
}

BOOL CChannel::StartWriteThread(std::shared_ptr<WriteJob> job) {
    if (!job) return FALSE;
    auto* param = new (std::nothrow) std::shared_ptr<WriteJob>(std::move(job));
    if (!param) return FALSE;
    m_nRunningThreads.fetch_add(1);
    HANDLE h = CreateThread(nullptr, 0, &CChannel::WriteThreadProc, param, 0, nullptr);
    if (!h) {
        m_nRunningThreads.fetch_sub(1);
        delete param;
        return FALSE;
    }
    ApplyThreadPriority(h);
    CloseHandle(h);
    return TRUE;
}

DWORD CChannel::WriteThreadProc(LPVOID param) {
    std::unique_ptr<std::shared_ptr<WriteJob>> holder(
        static_cast<std::shared_ptr<WriteJob>*>(param));
    WriteJob* job = holder->get();
    CChannel* channel = job->pChannel;
    const LONG result = channel->WriteItems(job);
    // The channel may go once the count drops: nothing of it is touched after this.
    channel->m_nRunningThreads.fetch_sub(1);
    if (job->hEvent) SetEvent(job->hEvent);
    return static_cast<DWORD>(result);
}

void CChannel::StopThreads() {
    if (m_nWatchdogRun.load() > 0) {
        DebugLine("Stop Watch Dog thread.");
        m_nWatchdogRun.fetch_sub(1);
        SetEvent(m_hWatchdogStop);
        SetEvent(m_hWatchdogEvent);
        if (m_hWatchdogThread) {
            // Bounded: a watchdog that does not end is reported and left, never killed.
            if (WaitForSingleObject(m_hWatchdogThread, kWatchdogStopWait) == WAIT_OBJECT_0) {
                CloseHandle(m_hWatchdogThread);
                m_hWatchdogThread = nullptr;
            } else {
                m_bWatchdogAbandoned = TRUE;
                DebugLine("Watch Dog thread did not stop within 10 s; it is left running.");
                ErrorLine("Watch Dog thread did not stop within 10 s; it is left running.");
            }
        }
    }
    if (m_hStopEvent) {
        SetEvent(m_hStopEvent);
        InterruptDevice();
        WriteLog("Wait for threads to stop");
        DebugLine("Wait for threads to stop");
        DWORD polls = 0;
        while (m_nRunningThreads.load() > 0 && polls < kThreadStopPolls) {
            Sleep(kThreadStopPollMs);
            ++polls;
        }
        CHLVString line;
        line.Format("Threads are stopped. Waited =%d s", polls * kThreadStopPollMs / 1000);
        const LONG left = m_nRunningThreads.load();
        if (left > 0) {
            line.Format("%d channel thread(s) did not stop within %d s; they are left running.",
                        left, kThreadStopPolls * kThreadStopPollMs / 1000);
            ErrorLine(line);
        }
        DebugLine(line);
        WriteLog(line);
    }
    if (m_hPollThread && WaitForSingleObject(m_hPollThread, 0) == WAIT_OBJECT_0) {
        CloseHandle(m_hPollThread);
        m_hPollThread = nullptr;
    }
}

BOOL CChannel::WaitForThreads(DWORD ms) {
    const DWORD start = GetTickCount();
    while (m_nRunningThreads.load() > 0) {
        if (HasTimeElapsed(GetTickCount(), start, ms)) {
            CHLVString line;
            line.Format("%d channel thread(s) still run after %d s more; the channel is kept.",
                        int(m_nRunningThreads.load()), int(ms / 1000));
            ErrorLine(line);
            return FALSE;
        }
        Sleep(20);
    }
    return TRUE;
}

void CChannel::CloseChannel() {
    StopThreads();
    RestoreThreadPriority();
    m_nChannelStatus = 0;
    m_nSettingsClaim = 0;
    m_bStarted = FALSE;
}

// ---- writes ----

LONG CChannel::PublishedStatus() const {
    return m_redundant.ReportedStatus(m_nChannelStatus.load());
}

void CChannel::AbandonWrites(const WriteEntry* entries, DWORD count, DWORD token, HRESULT result) {
    for (DWORD i = 0; i < count; ++i) {
        CDevDef* item = entries[i].pItem;
        if (!item) continue;
        item->CompleteWrite(token, result, nullptr);
        item->ClearWriteToken(token);
        item->Release();  // the pending write's reference
    }
}

void CChannel::PresetWriteResults(const WriteEntry* entries, DWORD count, DWORD token) {
    for (DWORD i = 0; i < count; ++i)
        if (entries[i].pItem) entries[i].pItem->CompleteWrite(token, kWriteNotDone, nullptr);
}

HRESULT CChannel::WriteDevice(WORD count, const WriteEntry* entries, DWORD token) {
    const LONG status = PublishedStatus();
    if (count == 0) return status;
    if (!entries) return E_INVALIDARG;
    if (IsWatchdogStatus(status)) {
        // No thread will touch these writes: end them here, tokens cleared, so that the items
        // take writes again once the channel recovers.
        AbandonWrites(entries, count, token, COMM_ERROR_FATAL);
        return status;
    }
    CProtocolMasterApp* app = GetProtocolMasterApp();
    const DWORD perItem = app ? app->GetSyncWriteTimeout() : 1000;
    std::shared_ptr<WriteJob> job(new (std::nothrow) WriteJob);
    if (job) job->hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!job || !job->hEvent) {
        AbandonWrites(entries, count, token, COMM_ERROR_FATAL);
        return status;
    }
    job->dwCount = count;
    job->entries.assign(entries, entries + count);
    job->pChannel = this;
    job->dwToken = token;
    job->dwTimeout = count * perItem + m_dwWriteWaitExtra;

    const HANDLE done = job->hEvent;
    const DWORD timeout = job->dwTimeout;
    PresetWriteResults(entries, count, token);
    if (!StartWriteThread(job)) {
        AbandonWrites(entries, count, token, COMM_ERROR_FATAL);
        ErrorLine(
            "CChannel::WriteDevice - no write thread could be started. Return "
            "COMM_ERROR_FATAL for all write items.");
        return COMM_ERROR_FATAL;
    }
    // Bounded by the job's time-out; the write thread goes on and frees the job itself.
    if (WaitForSingleObject(done, timeout) == WAIT_OBJECT_0) return status;
    CHLVString line;
    line.Format(
        "CChannel::WriteDevice - The write thread timed out after %d s when writing %d "
        "items! Return COMM_ERROR_FATAL for all write items.",
        timeout / 1000, count);
    ErrorLine(line);
    DebugLine(line);
    for (DWORD i = 0; i < count; ++i)
        if (entries[i].pItem) entries[i].pItem->CompleteWrite(token, COMM_ERROR_FATAL, nullptr);
    return COMM_ERROR_FATAL;
}

// ---- log hooks ----

void CChannel::SetLogFolder(LPCSTR folder) {
    std::lock_guard<std::recursive_mutex> guard(m_logLock);
    m_channelLog.SetFolder(folder);
    m_channelLog.SetChannelNumber(static_cast<WORD>(m_nChannelNumber + 1));
    if (m_channelLog.GetState() == CChannelLog::running)
        m_channelLog.Start();
    else
        m_channelLog.ArchiveLeftSets();
}

LONG CChannel::GetFileLogSettings(CChannelFileLog& target) {
    std::lock_guard<std::recursive_mutex> guard(m_logLock);
    m_channelLog.CopySettingsTo(target);
    return 0;
}

LONG CChannel::SetFileLogSettings(const CChannelFileLog& source) {
    std::lock_guard<std::recursive_mutex> guard(m_logLock);
    const bool wasRunning = m_channelLog.IsRunning();
    m_channelLog.CopySettingsFrom(source);
    if (source.GetState() == CChannelLog::running) {
        // Restarting begins the next file with the new settings.
        if (m_channelLog.Start() != CChannelLog::running) return KVR_E_FILE_LOG_START;
    } else if (wasRunning) {
        m_channelLog.SetState(CChannelLog::running);
        if (m_channelLog.Stop() == CChannelLog::failed) return KVR_E_FILE_LOG_STOP;
    }
    return 0;
}

LONG CChannel::GetStatistics(CCommStatistics* target, LONG* count) {
    if (!count || !target) return E_INVALIDARG;
    std::lock_guard<std::recursive_mutex> guard(m_logLock);
    return m_statistics.CopyTo(*target, *count);
}

SHORT CChannel::GetFileLogState() {
    std::lock_guard<std::recursive_mutex> guard(m_logLock);
    // A log whose lines cannot be written is no running log to its client.
    if (m_channelLog.IsWriteFailing()) return CChannelLog::failed;
    return m_channelLog.GetState();
}

LONG CChannel::StartFileLog() {
    std::lock_guard<std::recursive_mutex> guard(m_logLock);
    return m_channelLog.Start() == CChannelLog::running ? 0 : KVR_E_FILE_LOG_START;
}

LONG CChannel::StopFileLog(WORD* lastFileNumber) {
    std::lock_guard<std::recursive_mutex> guard(m_logLock);
    const SHORT state = m_channelLog.Stop();
    if (lastFileNumber) *lastFileNumber = m_channelLog.GetLastFileNumber();
    return state == CChannelLog::failed ? KVR_E_FILE_LOG_STOP : 0;
}

LONG CChannel::AddRealtimeLog(CChannelRealtimeLog* log, LONG& index) {
    if (!log) return E_INVALIDARG;
    std::lock_guard<std::recursive_mutex> guard(m_logLock);
    size_t slot = 0;
    while (slot < m_realtimeLogs.size() && m_realtimeLogs[slot]) ++slot;
    if (slot == m_realtimeLogs.size())
        m_realtimeLogs.push_back(log);
    else
        m_realtimeLogs[slot] = log;
    log->SetCommandPosition(m_wCommandPosition);
    log->SetAddressPosition(m_wAddressPosition);
    index = static_cast<LONG>(slot);
    log->SetIndex(index);
    ++m_nRealtimeLogCount;
    for (CChannelRealtimeLog* l : m_realtimeLogs) {
        if (!l) continue;
        if (m_bHexLogging)
            l->SetHexMode();
        else
            l->SetCharacterMode();
    }
    return 0;
}

LONG CChannel::UpdateRealtimeLog(CChannelRealtimeLog* log, LONG index) {
    if (!log) return E_INVALIDARG;
    std::lock_guard<std::recursive_mutex> guard(m_logLock);
    if (index < 0 || static_cast<size_t>(index) >= m_realtimeLogs.size() ||
        !m_realtimeLogs[static_cast<size_t>(index)])
        return KVR_E_REALTIME_LOG_NOT_FOUND;
    log->SetCommandPosition(m_wCommandPosition);
    log->SetAddressPosition(m_wAddressPosition);
    m_realtimeLogs[static_cast<size_t>(index)]->CopySettingsFrom(*log);
    return 0;
}

LONG CChannel::RemoveRealtimeLog(LONG index) {
    std::lock_guard<std::recursive_mutex> guard(m_logLock);
    if (index < 0 || static_cast<size_t>(index) >= m_realtimeLogs.size())
        return KVR_E_REALTIME_LOG_INDEX;
    CChannelRealtimeLog*& slot = m_realtimeLogs[static_cast<size_t>(index)];
    // Removing an empty slot twice must not make the count go wrong.
    if (slot) {
        slot = nullptr;
        if (--m_nRealtimeLogCount <= 0) {
            m_nRealtimeLogCount = 0;
            m_realtimeLogs.clear();
        }
    }
    return 0;
}

void CChannel::NotifyRealtimeLogs(BOOL flag) {
    std::lock_guard<std::recursive_mutex> guard(m_logLock);
    for (CChannelRealtimeLog* l : m_realtimeLogs)
        if (l) l->Flush(flag);
}

LONG CChannel::GetRealtimeLogCount() {
    std::lock_guard<std::recursive_mutex> guard(m_logLock);
    return m_nRealtimeLogCount;
}

LONG CChannel::LogQuery(CProtocolQuery* query) {
    if (!query) return E_INVALIDARG;
    std::lock_guard<std::recursive_mutex> guard(m_logLock);
    query->FillLogRecord();
    const CCommLogRecord& record = query->GetLogRecord();
    LONG result = 0;
    if (m_channelLog.IsRunning()) result = m_channelLog.AddRecord(record, TRUE);
    for (CChannelRealtimeLog* l : m_realtimeLogs)
        if (l) l->AddRecord(record, TRUE);
    m_statistics.Count(record);
    return result;
}

void CChannel::SerializeWithLog(CArchive& ar) {
    Serialize(ar);
    std::lock_guard<std::recursive_mutex> guard(m_logLock);
    m_channelLog.Serialize(ar);
}

// ---- the item queues ----

void CChannel::QueueItemToAdd(CDevDef* item) {
    if (!item) return;
    item->AddRef();
    {
        std::lock_guard<std::recursive_mutex> guard(m_itemQueueLock);
        m_itemsToAdd.push_back(item);
    }
    WakePollThread();
}

void CChannel::QueueItemToRemove(CDevDef* item) {
    if (!item) return;
    item->AddRef();
    {
        std::lock_guard<std::recursive_mutex> guard(m_itemQueueLock);
        m_itemsToRemove.push_back(item);
    }
    WakePollThread();
}

void CChannel::ReleaseQueuedItems() {
    std::list<CDevDef*> waiting;
    {
        std::lock_guard<std::recursive_mutex> guard(m_itemQueueLock);
        waiting.splice(waiting.end(), m_itemsToAdd);
        waiting.splice(waiting.end(), m_itemsToRemove);
    }
    // Released outside the lock: a last release runs the item's destructor.
    for (CDevDef* item : waiting) item->Release();
}
