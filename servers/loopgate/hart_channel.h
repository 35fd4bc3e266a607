// CHartChannel: loopgate's channel, one serial line with a HART modem or one HART-IP gateway
// session, its poll thread and the device operations and writes started on it. This header
// declares the whole class; its parts live in
//   hart_channel.cpp       settings, channel properties, channel-file record, start and stop
//   hart_poll.cpp          the poll thread and the query exchange
//   hart_burst.cpp         listening for bursting devices and switching burst mode
//   hart_ops.cpp           device operations and identification
//   known_devices.cpp      the known-device table, identity tables, acknowledge statistics
//   hart_items.cpp         item ids and the item queues
//   hart_item_writes.cpp   item writes
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/serial/port.h"
#include "platform/win/types.h"
#include "servers/common/driver_loader.h"
#include "servers/common/hlv_string.h"
#include "servers/framework/channel.h"
#include "servers/framework/channel_props.h"
#include "servers/framework/transaction.h"
#include "servers/loopgate/hart_commands.h"
#include "servers/loopgate/hart_ip.h"
#include "servers/loopgate/hart_query.h"
#include "servers/loopgate/known_devices.h"

// Channel statuses and results of the HART channel.
inline constexpr LONG KVR_E_CHANNEL_DISABLED = LONG(0xC004106A);
inline constexpr LONG KVR_E_COMM_OPEN = LONG(0xC004107A);
inline constexpr LONG KVR_E_HARTIP_OPEN = LONG(0xC0041141);
inline constexpr LONG KVR_E_NOT_SUPPORTED = LONG(0xC0041028);
inline constexpr LONG KVR_E_UNKNOWN_ITEM = LONG(0xC0040008);
inline constexpr LONG KVR_E_UNKNOWN_DEVICE_TYPE = LONG(0xC0041021);
inline constexpr LONG KVR_E_DRIVER_UNKNOWN_REGISTER = LONG(0xC0041025);
inline constexpr LONG KVR_E_ITEM_INIT = LONG(0xC0040007);
inline constexpr LONG KVR_E_NO_VERSION_REGISTER = LONG(0xC0042097);
inline constexpr LONG KVR_STATUS_ACKNOWLEDGING = LONG(0xC00420B2);

// Exchange results beyond the device statuses of hart_frame.h.
inline constexpr LONG kHartResultStopped = 144;
inline constexpr LONG kHartResultNoIdentity = 155;
inline constexpr LONG kHartStatusWrongUnitId = 128;
inline constexpr LONG kHartStatusWrongFamily = 151;

// The slots of the channel settings: texts, then integers in channel-file order behind the
// record version.
enum HartText : int { kTextChannelInfo = 0, kTextCommDevice = 1, kTextIPAddress = 2 };
enum HartValue : int {
    kValRecordVersion = 0,
    kValBaudrate = 1,
    kValDatabits = 2,
    kValParity = 3,
    kValStopbits = 4,
    kValResponseTimeOut = 5,
    kValResponseTimeOutShort = 6,
    kValNumRetry = 7,
    kValHandShaking = 8,
    kValModemType = 9,
    kValAsync = 10,
    kValEnabled = 11,
    kValPreamblesWhenSend = 12,
    kValIsPrimary = 13,
    kValQueryLength = 14,
    kValModemModification = 15,
    kValVersion = 16,
    kValEthernet = 17,
    kValPort = 18,
    kValTransport = 19,
    kValIPSecure = 20,
    kValScanShortAddress = 21,
    kValEnableVersionChange = 22,
    kValSilentInBackupMode = 23,
};
static_assert(kValEnabled == ChannelSettings::kEnabledValue);
static_assert(kValBaudrate == ChannelSettings::kBaudrateValue &&
              kValStopbits == ChannelSettings::kStopbitsValue &&
              kValResponseTimeOutShort == ChannelSettings::kResponseTimeOutShortValue &&
              kValModemType == ChannelSettings::kModemTypeValue);
static_assert(kValSilentInBackupMode == ChannelSettings::kSilentInBackupModeValue);

inline constexpr LONG kHartChannelRecordVersion = 7;
inline constexpr const char* kHartDefaultGateway = "192.168.1.100";
inline constexpr LONG kHartDefaultPort = 5094;
// The inactivity close time asked of a HART-IP gateway; a tenth of it is the idle keep-alive
// period of the poll thread.
inline constexpr DWORD kHartIpSessionTimeout = 600000;

// The server INI values the channel uses ([ALARM_LIMIT], [PERFORMANCE]).
struct HartServerSettings {
    LONG nLostHLVUpdates = 10;
    LONG nOldCmd9Value = 120;
    LONG nTryTimeForConfigQuery = 100;
    LONG nWaitTimeBeforeConfigQueryRetry = 2000;
    LONG nMinNoOfPollsBeforeConfigQuery = 1;
    LONG nMaxUpdateRateForPrioQuery = 30000;
};

// The identification block and what the exchange needs beside it: the transaction's own
// identity record (or a scratch one), the second status and the record the command decoders
// fill.
struct HartIdentRecord {
    CIdentityRecord id;
    LONG nSecondStatus = 0;
    DeviceRequest request;
};

// The process's table of loaded driver modules.
CDeviceTypes& LoopgateDeviceTypes();

class CHartChannel : public CChannel {
public:
    static constexpr int kPropertyCount = 27;
    static constexpr DWORD kLineWaitBoundMin = 1000;  // ms, see WaitForLine

    CHartChannel();
    ~CHartChannel() override;

    static CHartChannel* CreateObject() { return new CHartChannel(); }

    // ---- settings and lifecycle (hart_channel.cpp) ----
    void Serialize(CArchive& ar) override;
    BOOL InitChannel(LONG channelNumber) override;
    HRESULT StartChannel() override;
    LONG GetChannelProperty(LPCSTR name, VARIANT* value) override;
    LONG SetChannelProperty(LPCSTR name, const VARIANT& value) override;
    LONG GetChannelProperties(LONG* count, VARIANT* names, VARIANT* types) override;
    CHLVString GetProgID() override { return CHLVString("OrvikVessonic.loopgate"); }
    LONG SetTimeoutsForBaudrate(LONG baud);
    LONG ConnectHartIp(CHLVString host, LONG port, LONG transport, DWORD timeout);
    // 0 when the settings name a device that can be opened, else the channel's open error.
    LONG CheckDeviceSettings(const ChannelSettings& s) const;
    // Closes what is open and opens the device the current settings name, serial or HART-IP;
    // run by the poll thread. 0 or the channel's open error, which becomes the status.
    LONG OpenDevice();
    void InterruptDevice() override;
    // Pause before a device that failed to open is tried again. HV_TEST_REOPEN_PAUSE_MS (read
    // once per process) sets a shorter one for tests that only need the retry to happen.
    static constexpr DWORD kReopenPause = 10000;
    static DWORD ReopenPause();
    // A value or text of the current settings.
    LONG Setting(int index) const;
    CHLVString SettingText(int index) const;
    void SetCurrentValue(int index, LONG value);
    LONG GetLoadedRecordVersion() const { return m_nLoadedVersion; }
    BOOL IsEthernet() const { return Setting(kValEthernet) != 0; }
    HartServerSettings GetServerSettings() const;
    void SetServerSettings(const HartServerSettings& settings);
    const CHartQueryEnv* QueryEnv() const { return &m_queryEnv; }
    CHartWiGPortClient& HartIpClient() { return *m_pHartIp; }
    BOOL IsHartIpOpen() const { return m_bHartIpOpen.load(); }
    // True once the poll thread opened the device of the current settings.
    BOOL IsDeviceOpen() const { return m_bDeviceOpen.load(); }

    // ---- poll thread and exchange (hart_poll.cpp) ----
    HANDLE Run() override;
    LONG DoQuery(CHartQuery* query, HANDLE stopEvent, HartIdentRecord* record);
    LONG RunQueryWithRetry(CHartQuery* query, HANDLE stopEvent, HartIdentRecord* record);
    void CheckStaleValues();
    // A device that no longer answers: the items of its address's other queries turn bad
    // too (register items are read seldom), not only those of the exchange that failed, and
    // those queries are read again at its first answer.
    void MarkDeviceSilent(DWORD address, CHartQuery* failed);
    // True when the device identified as HART device type code is not of the item type
    // (typeIndex) that a query's items name: another device was put in at their address.
    static bool IsOtherDeviceType(LONG typeIndex, LONG code);
    CHartQuery* NextCyclicQuery();
    // The poll loop's state between its passes (the poll thread's own).
    struct HartPollState {
        bool ethernet = false;  // the mode of the device last opened
        DWORD passSleep = 0;
        bool openFailureShown = false;
        DWORD openFailedAt = 0;
        DWORD extraWait = 0;
        BOOL oneShotAllowed = TRUE;
        LONG cyclicCount = 0;
        CHartQuery* pending = nullptr;  // the one-shot query waiting for its busy retry
        DWORD pendingStart = 0;
        DWORD lastPoll = GetTickCount();
        DWORD lastStaleCheck = GetTickCount();
        bool ownsOneShot = false;
        // The pseudo-terminal the channel was started on or opened last (nullopt when none
        // was at the path), and whether the path may only name one: its number may name
        // another program's terminal by the time the line is tried again.
        std::optional<hv::serial::PtyNode> pinnedPty;
        bool ptyOnly = false, ptyPinned = false, pinnedPtyGoneShown = false;
    };
    // The steps of a pass: the HART-IP query choice (one one-shot query at a time, the busy
    // retry of the pending one), the chosen query's exchange and what it tells about the
    // device, and an idle HART-IP pass (its keep-alive); true when a stop ends the wait.
    void ChooseHartIpQuery(HartPollState& st, const HartServerSettings& server, CHartQuery** chosen,
                           bool* locked);
    void PinPty(HartPollState& st, const std::string& commDevice);
    void RunChosenQuery(HartPollState& st, const HartServerSettings& server, CHartQuery* q,
                        bool listLocked);
    bool HartIpIdlePass(HartPollState& st, const HartServerSettings& server);
    static BOOL IsOneShotQuery(LONG functionCode);
    static BOOL DecodesFunctionCode(LONG functionCode);
    // Reads one answer from the serial line into the query; the bytes received. It ends as no
    // answer when stop is set or more preambles come than an answer carries.
    DWORD ReadSerialAnswer(CHartQuery* query, DWORD* status, DWORD* tick, HANDLE stop = nullptr);
    LONG WaitForLine();
    // Publishes Status and StatusDesc of the channel for this pass.
    void PublishChannelStatus();
    // The pieces of one poll pass (also run by tests).
    void IdleScanStep();
    // A device answered at a polling address: the queries there that waited out its silence,
    // or that found nobody there when they last ran, are due now.
    void DeviceFoundAt(DWORD address);

    // ---- burst mode (hart_burst.cpp) ----
    LONG ListenForBurst();
    LONG WaitForBurstGap();
    LONG SearchBurstModeDevice(LONG* enabled, CHLVString* deviceId, LONG* deviceIdNumber,
                               LONG* manufacturer) override;
    LONG SearchBurstModeDevice2(LONG* enabled, CHLVString* deviceId, LONG* deviceIdNumber,
                                LONG* manufacturer, LONG* unitId) override;
    LONG SwitchBurstMode(CTransaction* op, const VARIANT& value);
    LONG GetBurstState() const { return m_nBurstState.load(); }

    // ---- device operations (hart_ops.cpp) ----
    HRESULT StartDeviceOperation(std::shared_ptr<CTransaction> transaction) override;
    BOOL IsOperationSupported(LONG context) override;
    LONG DispatchDeviceOperation(CTransaction* op);
    // Called by an operation's worker thread as it ends.
    void OperationThreadEnded();
    HRESULT ReadDevice(std::vector<CDevDef*>& items, LONG tries) override;
    LONG ReadIdentity(HartIdentRecord* record, LONG* deviceStatus);
    LONG IdentifyByAddress(HartIdentRecord* record);
    LONG IdentifyByTag(HartIdentRecord* record);
    LONG IdentifyForQuery(HartIdentRecord* record, CHartQuery* query);
    LONG ReadDeviceVersion(HartIdentRecord* record);
    LONG ChangeDeviceAddress(CTransaction* op);
    LONG WriteDeviceAddress(HartIdentRecord* record, DWORD newAddress);
    static HRESULT CheckDeviceFamily(LPCSTR typeName, LONG* number);
    LONG RestartDevice(HartIdentRecord* record);
    LONG SendDeviceCommand(CTransaction* op);
    LONG SendDrevoCommand(CTransaction* op);
    LONG SendDeviceCommand3(CTransaction* op);
    HRESULT CreateTemporaryItem(DWORD address, LPCSTR typeName, LPCSTR reg, CDevDef** item);
    CHLVString GetIdentificationTag() const;
    void SetIdentificationTag(const CHLVString& tag);
    // Identifies by tag when the channel has one, else by address.
    LONG Identify(HartIdentRecord* record);

    // ---- known devices (known_devices.cpp) ----
    CKnownDevices& KnownDevices() { return m_known; }
    CHartACKStatistics& AckStatistics() { return m_ack; }
    BOOL UpdateKnownDevice(DWORD address, DWORD unitId, LONG manufacturerId, LONG deviceType) {
        return m_known.Update(address, unitId, manufacturerId, deviceType);
    }
    LONG WriteKnownDevice(const HartIdentRecord* record);

    // ---- items (hart_items.cpp) ----
    HRESULT DecodeItem(const WCHAR* itemId, WORD* deviceType, DWORD* address, DataSourceDef* def,
                       BOOL flag) override;
    HRESULT LoadRegisterDescription(LONG typeIndex, DWORD version, DataSourceDef* def,
                                    CDeviceInfo* driver);
    // The version of the device at a polling address for typing its items: a device not yet
    // identified is identified first (an absent one again only after a pause), so that the
    // items follow its description as the client's do, not the family file. 0 when unknown.
    DWORD VersionForTyping(DWORD address);
    void AddItem(CDevDef* item) override;
    void RemoveItem(CDevDef* item) override;
    void ProcessItemQueues(BOOL release);
    void MergeAddedItems(std::list<CDevDef*>& items, CProtocolQueryList& queries);
    void ReleaseRemovedItems(std::list<CDevDef*>& items, CProtocolQueryList& queries);
    static BOOL SupportsBlockRead(LONG deviceTypeCode, DWORD version, BOOL write);
    // The HART command that polls an item of this kind for this device; 0 for none.
    static LONG CommandForItem(LONG kind, LONG typeIndex, LONG deviceTypeCode, BOOL blockRead);

    // ---- writes (hart_item_writes.cpp) ----
    HRESULT WriteDeviceAsync(WORD count, const WriteEntry* entries, DWORD token) override;
    LONG WriteItems(WriteJob* job) override;

protected:
    // The steps of a write job: each item's device identity (identified once per batch), the
    // register write requests grouped per device, and their exchange framed by command 130.
    struct DeviceIdentity;
    struct HartWriteQuery;
    struct HartWriteBatch;
    bool ResolveWriteIdentity(HartWriteBatch& batch, CDevDef* item, DeviceIdentity* who);
    void BuildWriteQueries(HartWriteBatch& batch);
    void RunWriteQueries(HartWriteBatch& batch);
    void FrameWrites130(const HartWriteBatch& batch, CHartQuery& q130, const HartWriteQuery& wq,
                        LONG mode);

protected:
    // The identity of the device an item names: unit id, manufacturer id, device type code
    // and version (0 when unknown).
    struct ItemIdentity {
        DWORD unitId = 0;
        LONG manufacturerId = 0;
        LONG deviceType = 0;
        DWORD version = 0;
        LONG typeIndex = 0;
        DWORD parsedAddress = 0;  // the address the item id names
        bool parsed = false;
    };
    ItemIdentity IdentityOfItem(CDevDef* item);
    LONG DecodeAnswer(CHartQuery* query, LONG transport, BOOL* retry, HartIdentRecord* record);
    void CloseDevice();
    HANDLE CancelEventOf(const HartIdentRecord* record) const {
        return record && record->id.m_hCancelEvent ? record->id.m_hCancelEvent : m_hStopEvent;
    }
    // Applies the saved serial settings again (after a listen or a burst-off try).
    void RestoreSavedSettings(BOOL clearReadError);
    void SaveSettingsAndSetListenTimeouts(DWORD readConstant);

    // Serialises one-shot queries of a HART-IP channel between the poll thread and device
    // operations; the poll thread may keep it over several passes (a pending one-shot query).
    // It knows its owner: an exchange the owner runs meanwhile (the identification of the
    // pending query's device) goes out under the lock it already holds.
    class OneShotLock {
    public:
        bool try_lock_for(std::chrono::milliseconds bound) {
            if (!m_lock.try_lock_for(bound)) return false;
            m_owner.store(std::this_thread::get_id());
            return true;
        }
        void unlock() {
            m_owner.store(std::thread::id());
            m_lock.unlock();
        }
        bool HeldHere() const { return m_owner.load() == std::this_thread::get_id(); }

    private:
        std::timed_mutex m_lock;
        std::atomic<std::thread::id> m_owner{};
    };
    OneShotLock m_oneShotLock;
    // Polling addresses whose identification for typing failed, with the tick it failed at.
    std::mutex m_typingLock;
    std::map<DWORD, DWORD> m_typingFailedAt;
    CKnownDevices m_known;

    // Burst members: written by the poll thread and by operations under m_csChannel.
    std::atomic<LONG> m_nBurstDeviceTypeIndex{0};
    std::atomic<LONG> m_nBurstDeviceType{0};
    std::atomic<LONG> m_nBurstManufacturer{0};
    std::atomic<LONG> m_nBurstDeviceId{0};
    std::atomic<LONG> m_nBurstState{0};
    LONG m_nBurstListenCounter = 10;  // the poll thread's
    std::atomic<LONG> m_nBurstQuiet{0};
    CommSettings m_savedSettings;  // under m_csChannel
    CHLVString m_strSavedPortName;

    // The idle scan's (poll thread only).
    LONG m_nScanCursor = 0;
    LONG m_nScanToggle = 0;
    std::atomic<DWORD> m_dwLastConfirmation{0};

    mutable std::mutex m_tagLock;  // guards m_strIdentificationTag
    CHLVString m_strIdentificationTag;
    CHartACKStatistics m_ack;

    std::unique_ptr<CHartWiGPortClient> m_pHartIp;  // exchanges under m_csChannel
    std::atomic<BOOL> m_bHartIpOpen{FALSE};
    std::atomic<BOOL> m_bDeviceOpen{FALSE};

    // The line wait's marks (under m_csChannel).
    BOOL m_bLineKnownFree = FALSE;
    LONG m_nQuietReadsNeeded = 0;

    mutable std::mutex m_serverSettingsLock;  // guards m_server
    HartServerSettings m_server;
    CHartQueryEnv m_queryEnv;
    LONG m_nLoadedVersion = kHartChannelRecordVersion;
    LONG m_nCyclicIndex = 0;  // NextCyclicQuery's rotation (poll thread)
    // The serial line went away under an exchange (a cable or adapter pulled): the poll
    // thread closes it and opens it again as it does a device that failed to open.
    std::atomic<bool> m_bLineLost{false};
    // One write job at a time per channel; held for the whole job.
    std::mutex m_writeJobLock;
};
