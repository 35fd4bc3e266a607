// CChannel: the base of every channel (one communication line of a server). It holds the
// channel number and settings, the registered items and their handles, the poll queries, the
// channel lock, the poll, write and watchdog threads with their orderly stop, the synchronous
// write path with its time-out, the watchdog that marks a silent channel failed in the
// registry, the channel's debug file and the hooks into the communication logs. The protocol
// (device, telegrams, poll loop) comes from the derived class.
//
// Locks, in the order they may be taken (a lock is never taken while one later in the list is
// held):
//   1. the channel lock (CLockHelper): a client's settings edit and ApplySettings, and with
//      them StartChannel and the start and stop of the threads (the thread handles); several
//      channels are taken in slot order.
//   2. the exchange lock m_csChannel (recursive): every exchange with the device and the open
//      and close of the device; the poll, write and operation threads take it, a start only
//      when it touches the device (a stop takes it not at all: the poll thread needs it to
//      reach its stop check).
//   3. a query's lock: the query while a pass, a read or a write works on it.
//   4. the item queue lock m_itemQueueLock: the items waiting for the poll thread.
//   5. the log lock m_logLock: the channel's file log, its real-time logs and statistics.
//   Leaves, held only around their own fields: m_settingsLock (current and pending
//   settings), m_itemMapLock (the item handles and ids), m_debugFileLock (debug file and
//   level), the open request's lock (CDeviceOpenRequest).
// Status, started, active, the running-thread count and the registry status are atomics;
// the watchdog's fields are its thread's and the start and stop path's.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/com/com.h"
#include "platform/win/profile.h"
#include "platform/win/types.h"
#include "servers/common/app_utils.h"
#include "servers/common/archive.h"
#include "servers/common/hlv_string.h"
#include "servers/framework/comm_stats.h"
#include "servers/framework/device_change.h"
#include "servers/framework/file_log.h"
#include "servers/framework/handle_map.h"
#include "servers/framework/item_id_index.h"
#include "servers/framework/items.h"
#include "servers/framework/query.h"
#include "servers/framework/realtime_log.h"
#include "servers/framework/serial_device.h"
#include "servers/kvrapi/port_reason.h"

// Channel status and result codes.
inline constexpr LONG KVR_E_WATCHDOG_TIMEOUT = LONG(0xC00410AB);
inline constexpr LONG KVR_E_WATCHDOG_TIMEOUT_REPEATED = LONG(0xC00410AC);
inline constexpr LONG COMM_ERROR_FATAL = LONG(0xC004208F);
inline constexpr LONG KVR_E_SETTINGS_CLAIMED = LONG(0xC0041061);
inline constexpr LONG KVR_E_REALTIME_LOG_INDEX = LONG(0xC0041074);
inline constexpr LONG KVR_E_REALTIME_LOG_NOT_FOUND = LONG(0xC004106F);
inline constexpr LONG KVR_E_FILE_LOG_START = LONG(0xC0041075);
inline constexpr LONG KVR_E_FILE_LOG_STOP = LONG(0xC0041076);

// A channel's settings: five texts and 24 integers whose meaning the derived channel defines.
// The base relies on three of them.
struct ChannelSettings {
    static constexpr int kTextCount = 5;
    static constexpr int kValueCount = 24;
    static constexpr int kCommDeviceText = 1;  // the communication device ("COM3")
    // The serial line's values, at the same places in every protocol's record.
    static constexpr int kBaudrateValue = 1;
    static constexpr int kDatabitsValue = 2;
    static constexpr int kParityValue = 3;
    static constexpr int kStopbitsValue = 4;
    static constexpr int kResponseTimeOutShortValue = 6;
    static constexpr int kNumRetryValue = 7;
    static constexpr int kHandShakingValue = 8;
    static constexpr int kModemTypeValue = 9;
    static constexpr int kEnabledValue = 11;             // the channel's Enabled flag
    static constexpr int kSilentInBackupModeValue = 23;  // switches the redundancy watch on

    CHLVString strTexts[kTextCount];
    LONG nValues[kValueCount] = {};

    const CHLVString& CommDevice() const { return strTexts[kCommDeviceText]; }
    BOOL IsEnabled() const { return nValues[kEnabledValue] != 0; }
};

// The flag bits of every channel's serial line: parity checked, DTR on, DSR sensitive, RTS
// toggled around each send; no flow control, no character substitution, no abort on error.
inline constexpr DWORD kChannelLineFlagsSet =
    COMMFLAG_PARITY_CHECK | (DTR_CONTROL_ENABLE << COMMFLAG_DTR_CONTROL_SHIFT) |
    COMMFLAG_DSR_SENSITIVITY | (RTS_CONTROL_TOGGLE << COMMFLAG_RTS_CONTROL_SHIFT);
inline constexpr DWORD kChannelLineFlagsCleared =
    COMMFLAG_OUTX_CTS_FLOW | COMMFLAG_OUTX_DSR_FLOW | COMMFLAG_DTR_CONTROL_MASK |
    COMMFLAG_TX_CONTINUE_ON_XOFF | COMMFLAG_OUTX | COMMFLAG_INX | COMMFLAG_ERROR_CHAR |
    COMMFLAG_NULL | COMMFLAG_RTS_CONTROL_MASK | COMMFLAG_ABORT_ON_ERROR;

// The serial line a CommDevice names must be a character device ("COMn" names one); a regular
// file, a folder or a socket is never opened as a port. why: the reason when it is not.
bool IsCharacterDevice(const CHLVString& name, std::string* why);

// One item of a write: the channel item and a position only the caller uses.
struct WriteEntry {
    CDevDef* pItem = nullptr;
    DWORD dwPosition = 0;
};

// The record of one write. Shared by the waiting caller and the write thread, so that neither
// outlives the other's use of it.
struct WriteJob {
    WriteJob() = default;
    ~WriteJob();
    WriteJob(const WriteJob&) = delete;
    WriteJob& operator=(const WriteJob&) = delete;

    DWORD dwCount = 0;
    std::vector<WriteEntry> entries;
    class CChannel* pChannel = nullptr;
    DWORD dwToken = 0;
    HANDLE hEvent = nullptr;  // set when the write is done; none for asynchronous writes
    DWORD dwTimeout = 0;      // ms the synchronous caller waits
};

class CTransaction;
class CChannel;

// The hand-over of a device open from a start to the poll thread, which alone opens the device
// (so that no start or client waits for a line or a gateway). An operation or a write right
// after a start waits for that attempt.
class CDeviceOpenRequest {
public:
    // A start: the poll thread opens the device of the settings just set.
    void Request();
    // The poll thread: true once for each request.
    bool Take() { return m_bRequested.exchange(false); }
    // The poll thread's attempt ended; a request that came during it keeps the wait.
    void AttemptEnded();
    // No attempt will come (no poll thread, or it ends).
    void Cancel();
    // False when the attempt did not end within timeoutMs.
    bool Wait(DWORD timeoutMs);

private:
    std::atomic<bool> m_bRequested{false};  // set under m_lock, taken without it
    std::mutex m_lock;                      // guards m_bPending
    std::condition_variable m_done;
    bool m_bPending = false;
};

// A poll loop's watch of the redundancy key: the channel's active flag follows the key's mode
// from the watch's start and after each change of the key. Owned by the poll thread.
class CRedundancyWatch {
public:
    explicit CRedundancyWatch(CChannel& channel);
    ~CRedundancyWatch();
    CRedundancyWatch(const CRedundancyWatch&) = delete;
    CRedundancyWatch& operator=(const CRedundancyWatch&) = delete;
    // Reads the mode again when the key changed since the last call.
    void Follow();

private:
    CChannel& m_channel;
    HKEY m_hKey = nullptr;
    HANDLE m_hEvent = nullptr;
};

class CChannel : public CDeviceChangeListener, public CLockHelper {
public:
    static constexpr DWORD kWatchdogStartDelay = 10000;
    static constexpr DWORD kWatchdogStopWait = 10000;  // then the thread is reported, not killed
    static constexpr DWORD kThreadStopPolls = 30;      // of kThreadStopPollMs each
    static constexpr DWORD kThreadStopPollMs = 200;
    // What the owner of a channel waits beyond StopThreads before it deletes the channel: the
    // longest exchange a thread may be in (a HART-IP receive is bounded by 30 s).
    static constexpr DWORD kThreadLateStopWait = 60000;
    static constexpr DWORD kWriteWaitExtra = 10000;
    // The longest open a poll thread makes (a HART-IP session initiate), with room to spare.
    static constexpr DWORD kOpenAttemptWait = 40000;
    // The poll thread's values wait this long for the channel lock before the pass skips them
    // (a client holding the channel lock may be waiting for the query the poll thread holds).
    static constexpr DWORD kQueryItemsLockWait = 2000;

    explicit CChannel(BOOL hexLogging);
    virtual ~CChannel();
    CChannel(const CChannel&) = delete;
    CChannel& operator=(const CChannel&) = delete;

    // ---- operations the protocol supplies ----
    virtual void Serialize(CArchive& ar) { (void)ar; }
    virtual BOOL InitChannel(LONG channelNumber);
    // Reads the settings, opens the device, starts the threads; 0 or the channel's error.
    virtual HRESULT StartChannel() { return S_OK; }
    virtual void AddItem(CDevDef* item) { (void)item; }
    virtual void RemoveItem(CDevDef* item) { (void)item; }
    virtual HRESULT DecodeItem(const WCHAR* itemId, WORD* deviceType, DWORD* address,
                               DataSourceDef* def, BOOL flag);
    virtual LONG GetChannelProperty(LPCSTR name, VARIANT* value);
    virtual LONG SetChannelProperty(LPCSTR name, const VARIANT& value);
    virtual LONG GetChannelProperties(LONG* count, VARIANT* names, VARIANT* types);
    virtual CHLVString GetProgID() { return CHLVString(); }
    virtual HRESULT ReadDevice(std::vector<CDevDef*>& items, LONG tries);
    // Starts the asynchronous device operation of a transaction; the worker keeps its own
    // reference for as long as it works on it.
    virtual HRESULT StartDeviceOperation(std::shared_ptr<CTransaction> transaction);
    // The poll loop; returns the event its thread sets when it ends.
    virtual HANDLE Run() { return m_hThreadEnded; }
    // The result an entry keeps when no write of its job reached its item.
    static constexpr HRESULT kWriteNotDone = E_FAIL;
    virtual HRESULT WriteDevice(WORD count, const WriteEntry* entries, DWORD token);
    virtual HRESULT WriteDeviceAsync(WORD count, const WriteEntry* entries, DWORD token);
    // Carries out one job on a write thread.
    virtual LONG WriteItems(WriteJob* job);
    virtual LONG SearchBurstModeDevice(LONG* enabled, CHLVString* deviceId, LONG* deviceIdNumber,
                                       LONG* manufacturer);
    virtual LONG SearchBurstModeDevice2(LONG* enabled, CHLVString* deviceId, LONG* deviceIdNumber,
                                        LONG* manufacturer, LONG* unitId);
    virtual LONG LogQuery(CProtocolQuery* query);
    virtual BOOL IsOperationSupported(LONG context) {
        (void)context;
        return FALSE;
    }
    // Called by StopThreads once the stop event is set: ends a blocking wait of the device
    // (a connect, a receive) at once, so that the threads stop within their bound.
    virtual void InterruptDevice() {}

    // ---- settings ----
    BOOL ReadSettings(LPCSTR iniPath);
    // The same from a snapshot of the file that the caller reads more from.
    BOOL ReadSettings(const hv::ProfileSnapshot& ini);
    void OpenDebugFile();
    void WriteLog(LPCSTR text);
    LONG BeginSettingsEdit();
    BOOL EndSettingsEdit();
    HRESULT ApplySettings();
    ChannelSettings GetSettings() const;
    void SetSettings(const ChannelSettings& settings);
    ChannelSettings GetPendingSettings() const;
    void SetPendingSettings(const ChannelSettings& settings);
    BOOL IsEnabled() const;
    CHLVString GetCommDevice() const;
    // 1 normal, 0 standby of a redundant pair.
    LONG ReadRedundancyMode(BOOL force);
    // The port's current settings turned into the channel's line: the channel's flag bits, the
    // line values of s, the pauses (ms).
    CommSettings MakeLineSettings(CSerialDevice& port, const ChannelSettings& s,
                                  LONG preSendDelay) const;

    // ---- items ----
    // The item under its own id (itemId names it as the item's GetItemId does), with a new
    // handle and a reference of the channel's.
    LONG RegisterItem(LPCSTR itemId, DWORD& handle, CDevDef* item);
    BOOL FindItemHandle(LPCSTR itemId, DWORD& handle) const;
    CDevDef* GetItemByHandle(DWORD handle) const;
    // The item with a reference of the caller's own (safe against a concurrent ForgetItem).
    CDevDef* AcquireItemByHandle(DWORD handle) const;
    // The live item of the id with a reference of the caller's own, or null when the channel
    // knows none (or is forgetting it): one look-up, atomic with the item's last release.
    CDevDef* AcquireItem(LPCSTR itemId) const;
    LONG ForgetItem(DWORD handle);
    // Forgets the item when the channel's reference is the only one left; the item's release
    // calls it, and the item may be gone already (then it is not dereferenced).
    void ForgetItemIfUnused(DWORD handle, const CDevDef* item);
    size_t GetItemCount() const;
    void SetAllItemsQuality(WORD quality);
    // The poll thread's, after SetAllItemsQuality for a lost line: every query is due again
    // at its device's first answer (CProtocolQueryList::ResumeAddress), not at its own next
    // poll, which may be minutes away.
    void MarkQueriesUnanswered();
    void SetQueryItemsValue(CProtocolQuery* query, void* deviceContext);

    // ---- threads ----
    BOOL StartPollThread();
    BOOL StartWatchdog();
    BOOL StartWriteThread(std::shared_ptr<WriteJob> job);
    void StopThreads();
    void CloseChannel();
    // An operation or write that comes right after a start waits for the poll thread's open
    // of the new settings instead of failing on a line that is not open yet. FALSE when the
    // attempt did not end within the bound.
    BOOL WaitForOpenAttempt(DWORD timeoutMs = kOpenAttemptWait) {
        return m_openRequest.Wait(timeoutMs) ? TRUE : FALSE;
    }
    // Waits up to ms for every thread of the channel to end; false (and an error log line) when
    // one still runs: the channel must then not be deleted.
    BOOL WaitForThreads(DWORD ms);
    void RestoreThreadPriority() { m_bPriorityRaised = FALSE; }
    // Gives a new channel thread the CHANNEL_THREAD_PRIO level; a level the system refuses is
    // said once in the error log and the thread runs on at normal priority.
    void ApplyThreadPriority(HANDLE thread);
    // The poll loop's heartbeat.
    void Heartbeat() { SetEvent(m_hWatchdogEvent); }
    // Work for an idle poll loop: an item to add or remove, a start, a lost line.
    void WakePollThread() { SetEvent(m_hWorkEvent); }
    // An idle poll loop's wait for work, at most ms; true when the stop came.
    bool WaitForWork(DWORD ms);
    // The longest sleep of an idle poll loop: its heartbeat, the channel status and the
    // redundancy key are looked at after it.
    static constexpr DWORD kIdleWaitMs = 1000;
    // An idle poll loop's sleep: until work comes, or the query list's next query is due less
    // the pass sleep that comes before it is taken; at most kIdleWaitMs, bound, and half the
    // watchdog's time-out. True when the stop came.
    bool IdleWait(DWORD passSleep, DWORD bound = INFINITE);
    LONG GetRunningThreads() const { return m_nRunningThreads.load(); }
    BOOL HasWatchdogThread() const { return m_hWatchdogThread != nullptr; }
    // The first wait of a new watchdog thread (derived channels and tests shorten it).
    void SetWatchdogStartDelay(DWORD ms) { m_dwWatchdogStartDelay = ms; }
    // What a synchronous write waits beyond its per-item time-outs (tests shorten it).
    void SetWriteWaitExtra(DWORD ms) { m_dwWriteWaitExtra = ms; }
    // Watchdog time-outs since the channel was made.
    LONG GetWatchdogTimeoutTotal() const { return m_nWatchdogTimeoutTotal.load(); }

    // ---- log hooks (all under the log lock) ----
    void SetLogFolder(LPCSTR folder);
    LONG GetFileLogSettings(CChannelFileLog& target);
    LONG SetFileLogSettings(const CChannelFileLog& source);
    LONG GetStatistics(CCommStatistics* target, LONG* count);
    SHORT GetFileLogState();
    LONG StartFileLog();
    LONG StopFileLog(WORD* lastFileNumber);
    LONG AddRealtimeLog(CChannelRealtimeLog* log, LONG& index);
    LONG UpdateRealtimeLog(CChannelRealtimeLog* log, LONG index);
    LONG RemoveRealtimeLog(LONG index);
    void NotifyRealtimeLogs(BOOL flag);
    LONG GetRealtimeLogCount();
    void SerializeWithLog(CArchive& ar);

    // ---- state ----
    LONG GetChannelNumber() const { return m_nChannelNumber; }
    LONG GetProtocolKind() const { return m_nProtocolKind; }
    LONG GetChannelStatus() const { return m_nChannelStatus.load(); }
    void SetChannelStatus(LONG status) { m_nChannelStatus = status; }
    // The system's error of the last open of the channel's port (0: it opened, or the channel
    // uses no port): a device operation that fails while the port is not open completes with
    // its cause (held, missing, not allowed), which the client can put in words.
    void NotePortOpen(DWORD openError) { m_nPortReason = kvr::PortOpenReason(openError); }
    LONG OperationStatus(LONG status) const {
        const LONG reason = m_nPortReason.load();
        return status != 0 && reason != 0 ? reason : status;
    }
    LONG GetRegistryStatus() const { return m_nRegistryStatus.load(); }
    // Writes Status below Communication\<ProgID>\<n+1> when it differs from the last written.
    BOOL WriteRegistryStatus(LONG status);
    BOOL IsStarted() const { return m_bStarted.load(); }
    BOOL IsActive() const { return m_bActive.load(); }
    void SetActive(BOOL active) { m_bActive = active; }
    const CHLVString& GetInstanceName() const { return m_strInstanceName; }
    HANDLE GetStopEvent() const { return m_hStopEvent; }
    HANDLE GetThreadEndedEvent() const { return m_hThreadEnded; }
    HANDLE GetWatchdogEvent() const { return m_hWatchdogEvent; }
    CProtocolQueryList& GetQueryList() { return m_queries; }
    CSerialDevice& GetCommDeviceObject() { return m_commDevice; }
    CRedundantCommDevice& GetRedundantDevice() { return m_redundant; }
    LONG GetDebugLevel() {
        std::lock_guard<std::mutex> guard(m_debugFileLock);
        return m_nDebugLevel;
    }

    // INI values read by ReadSettings.
    LONG m_nFifoEnabled = 1;
    LONG m_nFifoReceiveBuffer = 14;
    LONG m_nMaxTryTimeForQuery = 60000;
    LONG m_nQueryRate = 30000;
    LONG m_nQuerySeldomEnabled = 1;
    LONG m_nChannelThreadPriority = 0;
    LONG m_nPollThreadUpdateRate = 30;
    LONG m_nCheckAlwaysValues = 0;
    LONG m_nNumQueriesNoChangeCfg = 3;

protected:
    // A formatted line of the debug file (at most 1023 characters), when the debug level is on.
    void ChannelLog(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // The status a caller sees: an error as it is, else what the redundant pair reports.
    LONG PublishedStatus() const;
    // The start of a channel whose Enabled flag is off: the threads of an earlier start stop,
    // closeDevice closes its device, the status says so (0xC004106A). Called without the
    // exchange lock, which the poll thread needs to reach its stop check.
    void StopAsDisabled(const std::function<void()>& closeDevice);
    // The start of a channel whose settings passed their check: asks the poll thread (made now
    // unless it runs) to open the device, and starts the watchdog. TRUE when a thread was made.
    BOOL StartOpeningDevice();
    // Completes the writes of entries with result, clears their token and lets go of the
    // pending-write reference (used when no write thread will do it).
    static void AbandonWrites(const WriteEntry* entries, DWORD count, DWORD token, HRESULT result);
    // Gives every entry the result of a write that did not happen, before a write job starts:
    // an entry the job skips must never keep the result of an earlier write.
    static void PresetWriteResults(const WriteEntry* entries, DWORD count, DWORD token);

    void DebugLine(const char* text) const;
    void ErrorLine(const char* text) const;

    LONG m_nChannelNumber = 0;
    HANDLE m_hPollThread = nullptr;
    std::atomic<LONG> m_nSettingsClaim{0};
    LONG m_nProtocolKind = 0;
    BOOL m_bHexLogging;
    std::atomic<LONG> m_nRegistryStatus{-1};

    mutable std::mutex m_settingsLock;  // guards both settings records
    ChannelSettings m_CurrentSettings;
    ChannelSettings m_PendingSettings;

    CSerialDevice m_commDevice;
    CRedundantCommDevice m_redundant;
    CProtocolQueryList m_queries;  // the poll thread's, and item management's under the lock
    HANDLE m_hStopEvent = nullptr;
    HANDLE m_hThreadEnded = nullptr;
    HANDLE m_hWatchdogEvent = nullptr;
    HANDLE m_hWorkEvent = nullptr;  // auto-reset: WakePollThread
    HANDLE m_hWatchdogStop = nullptr;
    HANDLE m_hWatchdogThread = nullptr;
    DWORD m_dwWatchdogThreadId = 0;
    std::atomic<LONG> m_nWatchdogRun{0};
    DWORD m_dwWatchdogStartDelay = kWatchdogStartDelay;
    BOOL m_bWatchdogAbandoned = FALSE;
    std::atomic<LONG> m_nWatchdogTimeoutTotal{0};
    DWORD m_dwWriteWaitExtra = kWriteWaitExtra;

    std::recursive_mutex m_itemQueueLock;  // guards the two queues
    std::list<CDevDef*> m_itemsToAdd;
    std::list<CDevDef*> m_itemsToRemove;
    // AddItem and RemoveItem of a polling channel: the queue holds a reference of its own
    // until the poll thread takes the item.
    void QueueItemToAdd(CDevDef* item);
    void QueueItemToRemove(CDevDef* item);
    // The references of items still queued; for a channel's destructor, after its threads.
    void ReleaseQueuedItems();

    std::atomic<LONG> m_nChannelStatus{0};
    std::atomic<LONG> m_nPortReason{0};
    std::atomic<BOOL> m_bStarted{FALSE};
    CHLVString m_strInstanceName;

    std::recursive_mutex m_logLock;  // guards the channel log, real-time logs and statistics
    std::vector<CChannelRealtimeLog*> m_realtimeLogs;  // not owned; empty slots are null
    LONG m_nRealtimeLogCount = 0;
    CCommStatistics m_statistics{CCommStatistics::kDefaultWindowSize};
    CChannelFileLog m_channelLog;

    // Held by the derived channel around every exchange with the device and its start.
    std::recursive_mutex m_csChannel;
    CDeviceOpenRequest m_openRequest;

    WORD m_wCommandPosition = 1;
    WORD m_wAddressPosition = 0;

    mutable std::mutex m_debugFileLock;  // guards the debug file and the debug level
    LONG m_nDebugLevel = 0;
    std::FILE* m_pDebugFile = nullptr;
    BOOL m_bDebugFileOpen = FALSE;
    std::atomic<BOOL> m_bActive{TRUE};
    std::atomic<BOOL> m_bPriorityRaised{FALSE};
    std::atomic<bool> m_bPriorityRefusalLogged{false};
    std::atomic<LONG> m_nRunningThreads{0};

private:
    static DWORD ProtocolThreadProc(LPVOID param);
    static DWORD WatchdogThreadProc(LPVOID param);
    static DWORD WriteThreadProc(LPVOID param);
    void WatchdogThread();
    void WatchdogTimedOut(LONG timeouts);

    mutable std::mutex m_itemMapLock;  // guards the two item maps
    // By handle in one sorted array (the app gives handles out in rising order); by id hashed.
    hv::HandleMap<DWORD, CDevDef*> m_itemHandles;  // one reference each
    CItemIdIndex m_itemIds;                        // of items in m_itemHandles
    BOOL m_bListening = FALSE;
};
