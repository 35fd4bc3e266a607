// CModbusChannel: busgate's channel, one Modbus RTU line (a serial port, or a redundant pair of
// them) or one Modbus TCP connection (optionally to a redundant pair of gateways), with the poll
// thread that keeps the channel's items up to date. Its parts live in
//   modbus_channel.cpp    construction, start and stop, the TCP session
//   modbus_settings.cpp   settings, channel properties, channel-file record, serial time-outs
//   modbus_poll.cpp       the poll thread and the one exchange every request goes through
//   modbus_items.cpp      item ids, register definitions, the item lists and polled queries
//   modbus_writes.cpp     item writes: per device, framed by its write-mode register
//   modbus_ops.cpp        asynchronous device operations and identification
//   modbus_download.cpp   device-program download
//   modbus_protocol.cpp   protocol mode change and gauge contact
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/types.h"
#include "servers/busgate/modbus_query.h"
#include "servers/busgate/modbus_tcp.h"
#include "servers/common/hlv_string.h"
#include "servers/framework/channel.h"
#include "servers/framework/channel_props.h"
#include "servers/framework/lost_line.h"

class CTransaction;
class CDeviceInfo;
class CDeviceTypes;

// The process's table of loaded device-family drivers, shared by every channel.
CDeviceTypes& BusgateDeviceTypes();

// Item results.
inline constexpr HRESULT KVR_E_ITEM_INIT = HRESULT(0xC0040007);
inline constexpr HRESULT KVR_E_UNKNOWN_ITEM = HRESULT(0xC0040008);
inline constexpr HRESULT KVR_E_UNKNOWN_DEVICE_TYPE = HRESULT(0xC0041021);
inline constexpr HRESULT KVR_E_DRIVER_UNKNOWN_REGISTER = HRESULT(0xC0041025);

// Channel statuses and results.
inline constexpr LONG KVR_E_CHANNEL_DISABLED = LONG(0xC004106A);
inline constexpr LONG KVR_E_COMM_OPEN = LONG(0xC004107A);
inline constexpr LONG KVR_E_COMM2_OPEN = LONG(0xC004109A);
inline constexpr LONG KVR_E_TCP_OPEN = LONG(0xC0041141);
inline constexpr LONG KVR_E_TCP2_OPEN = LONG(0xC0041149);
// A device command or device type an operation does not support.
inline constexpr LONG KVR_E_COMMAND_NOT_SUPPORTED = LONG(0xC0041028);

// Exchange result of a request ended by its stop event.
inline constexpr LONG kModbusStatusCancelled = 144;
// A response code of the Modbus range (1 to 8191) as the client sees it; others unchanged.
inline constexpr LONG ModbusResultCode(LONG code) {
    return code >= 1 && code <= 8191 ? LONG(0xC0042000u + DWORD(code & 0xFFF)) : code;
}

// The slots of the channel settings.
enum ModbusText : int {
    kMbTextChannelInfo = 0,
    kMbTextCommDevice = 1,
    kMbTextCommDevice2 = 2,
    kMbTextIPAddress = 3,
    kMbTextIPRedAddress = 4,
};
enum ModbusValue : int {
    kMbValRecordVersion = 0,
    kMbValBaudrate = 1,
    kMbValDatabits = 2,
    kMbValParity = 3,
    kMbValStopbits = 4,
    kMbValResponseTimeOut = 5,
    kMbValResponseTimeOutShort = 6,
    kMbValNumRetry = 7,
    kMbValHandShaking = 8,
    kMbValModemType = 9,
    kMbValAsync = 10,
    kMbValEnabled = 11,
    kMbValModemModification = 12,
    kMbValEthernet = 13,
    kMbValPort = 14,
    kMbValTransport = 15,
    kMbValIPSecure = 16,
    kMbValIPRedundancy = 17,
    kMbValSilentInBackupMode = 23,
};
static_assert(kMbTextCommDevice == ChannelSettings::kCommDeviceText);
static_assert(kMbValEnabled == ChannelSettings::kEnabledValue);
static_assert(kMbValBaudrate == ChannelSettings::kBaudrateValue &&
              kMbValStopbits == ChannelSettings::kStopbitsValue &&
              kMbValResponseTimeOutShort == ChannelSettings::kResponseTimeOutShortValue &&
              kMbValModemType == ChannelSettings::kModemTypeValue);
static_assert(kMbValSilentInBackupMode == ChannelSettings::kSilentInBackupModeValue);

inline constexpr LONG kModbusChannelRecordVersion = 7;
inline constexpr const char* kModbusDefaultGateway = "192.168.1.100";
inline constexpr LONG kModbusDefaultPort = 502;
inline constexpr const char* kBusgateProgId = "OrvikVessonic.busgate";
// The device-type file in the data folder, where identified devices are recorded.
inline constexpr const char* kBusgateDeviceIni = "Mbusdev.ini";
// The device code of the Quarne devices, whose write sessions the channel closes.
inline constexpr WORD kQuarneDeviceCode = 27;

// One exchange of a query on the line: the transport result, the line's status, the status
// code so far, and the bytes and times of the answer.
struct ModbusExchangeResult {
    LONG result = 0;
    LONG comm = 0;
    LONG code = 0;
    DWORD bytesRead = 0;
    DWORD sendTick = 0;
    DWORD receiveTick = 0;
};

class CModbusChannel : public CChannel {
public:
    static constexpr int kPropertyCount = 24;
    static constexpr DWORD kRedundantReopenPause = 2000;  // ms between closing and reopening
    static constexpr DWORD kTcpKeepAliveIdle = 60000;
    static constexpr DWORD kQuarneSessionIdle = 4000;
    // While a session is open an idle poll loop looks at it this often.
    static constexpr DWORD kSessionPassMs = 100;
    static constexpr WORD kNoPendingLow = 256;

    struct QuarneSession {
        LONG open = 0;
        DWORD lastWrite = 0;
        WORD deviceCode = 0;
    };

    CModbusChannel();
    ~CModbusChannel() override;

    static CModbusChannel* CreateObject() { return new CModbusChannel(); }

    // ---- settings (modbus_settings.cpp) ----
    void Serialize(CArchive& ar) override;
    BOOL InitChannel(LONG channelNumber) override;
    LONG GetChannelProperty(LPCSTR name, VARIANT* value) override;
    LONG SetChannelProperty(LPCSTR name, const VARIANT& value) override;
    LONG GetChannelProperties(LONG* count, VARIANT* names, VARIANT* types) override;
    CHLVString GetProgID() override { return CHLVString(kBusgateProgId); }
    LONG SetSerialTimeouts(LONG baud, BOOL firstOnly);
    // The read interval limit of the serial time-outs at baud.
    static DWORD ReadIntervalLimit(LONG baud, LONG fifoEnabled, LONG fifoBuffer);
    LONG Setting(int index) const;
    CHLVString SettingText(int index) const;
    BOOL IsEthernet() const { return Setting(kMbValEthernet) != 0; }

    // ---- start and stop (modbus_channel.cpp) ----
    HRESULT StartChannel() override;
    LONG OpenTcpSession(CHLVString address, CHLVString secondAddress, LONG port, LONG transport,
                        LONG responseTimeout);
    BOOL IsTcpOpen() const { return m_bTcpOpen.load(); }
    CModbusRedundantTCPPortClient& TcpClient() { return m_tcp; }
    // The pause between closing and reopening a redundant pair (tests shorten it).
    void SetReopenPause(DWORD ms) { m_dwReopenPause = ms; }
    // The pause before a pulled line is opened again (tests shorten or lengthen it).
    void SetLostLinePause(DWORD ms) { m_lostLine.SetPause(ms); }
    // The name the first port is opened under.
    CHLVString FirstPortName() const;
    void SetDemoMode(BOOL demo) { m_bDemo = demo; }
    BOOL IsDemoMode() const { return m_bDemo.load(); }

    // ---- poll thread and exchange (modbus_poll.cpp) ----
    HANDLE Run() override;
    // What a polled query's exchange tells of the device at its address.
    enum class DeviceVerdict { kSame, kSilent, kOther };
    static bool IsSilentStatus(LONG status);
    // After a polled query's exchange: a device that answers again after it fell silent is
    // identified again, and the items of a query whose type is not the device's get no
    // value of it (another device was put in at the address).
    DeviceVerdict CheckDeviceAt(CModbusQuery* q);
    // The other queries of the address follow what the polled one found: bad while the
    // device is silent or another one is there, due again at its first answer.
    void FollowDeviceAt(DWORD address, const CProtocolQuery* polled, LONG status,
                        DeviceVerdict verdict);
    LONG DoQuery(CModbusQuery* query, HANDLE stopEvent, CTransaction* transaction);
    // The steps of one try of DoQuery: the exchange on the line, the answer's evaluation by
    // function code (the query's status), the line the communication log names.
    ModbusExchangeResult ExchangeTcp(CModbusQuery* q, BOOL* retry);
    ModbusExchangeResult ExchangeSerial(CModbusQuery* q, BOOL useSecond, BOOL* usedFirst);
    LONG EvaluateAnswer(CModbusQuery* q, bool live, LONG comm, LONG code, BOOL* retry,
                        CTransaction* op, bool ethernet, HANDLE stop);
    CHLVString LineNote(bool ethernet, BOOL usedFirst) const;
    // The device mode the device database gives the device id (0 when it is not listed).
    // The database client replaces this lookup; tests give modes of their own.
    virtual LONG LookUpDeviceMode(const CHLVString& deviceId);
    // Whether a query of function fc may go to a device of mode.
    static BOOL IsQueryAllowed(LONG mode, LONG fc);
    // The status this pass publishes.
    LONG StatusToPublish() const;
    void PublishStatus();
    // Notes a write to a Quarne device at address, which opens its session.
    void NoteQuarneWrite(DWORD address, WORD deviceCode);
    // Closes the sessions that have been idle long enough (one pass of the poll thread).
    void CloseIdleSessions(CModbusQuery* sessionQuery, HANDLE stopEvent);
    // How long an idle pass may sleep for the keep-alive (over TCP) and open sessions.
    DWORD IdleBound(bool ethernet);
    QuarneSession GetSession(DWORD address) const;
    WORD GetLowestPending() const;
    WORD GetHighestPending() const;
    DWORD GetLastPollTick() const { return m_dwLastPoll.load(); }
    // How long the line may stay idle before a TCP keep-alive goes (tests shorten it).
    void SetKeepAliveIdle(DWORD ms) { m_dwKeepAliveIdle = ms; }
    LONG GetKeepAlivesSent() const { return m_nKeepAlives.load(); }
    const CModbusQueryEnv* QueryEnv() const { return &m_queryEnv; }

    // ---- writes (modbus_writes.cpp) ----
    // The items of one client write, grouped by device and framed by each device's write
    // mode; every item learns its outcome. -1 without a job or entries.
    LONG WriteItems(WriteJob* job) override;
    // Its steps: the refusal of a whole write (0 none), the function 16 blocks made of the
    // entries, and their exchange, each device's write mode switched on before its blocks and
    // off after them.
    LONG WriteRefusal();
    std::vector<std::unique_ptr<CModbusQuery>> BuildWriteQueries(
        const std::vector<WriteEntry>& entries, DWORD token, LONG tries);
    void RunWriteQueries(const std::vector<std::unique_ptr<CModbusQuery>>& queries, DWORD token,
                         LONG tries);
    void SwitchWriteModeOn(CModbusQuery& modeOn, const CModbusQuery& first, bool writable,
                           LONG tries);
    void SwitchWriteModeOff(CModbusQuery& modeOff, const CModbusQuery& previous, LONG tries);
    // One item's value in a block of its own, inside its device's write mode; the status.
    LONG WriteAlone(CDevDef* item, WORD deviceCode, LONG tries);

    // ---- device operations (modbus_ops.cpp) ----
    static constexpr DWORD kCommandWriteId = DWORD(-14);
    static constexpr DWORD kAddressWriteId = DWORD(-16);
    static constexpr DWORD kIllegalStopPause = 10000;
    BOOL IsOperationSupported(LONG context) override;
    HRESULT StartDeviceOperation(std::shared_ptr<CTransaction> transaction) override;
    // Runs the transaction's operation on the calling thread: -1 without one, else 0.
    LONG ExecuteOperation(CTransaction* transaction);
    void OperationThreadEnded();
    // The slave-type code of a device-type text; E_INVALIDARG for a text without one.
    static LONG SlaveTypeFromName(const char* name);
    // Identification (function 17) for the transaction, its database record and its
    // [KNOWN_DEVICES] entry; tries 0 means NumRetry.
    LONG ReportSlaveID(CTransaction* transaction, LONG tries);
    LONG WriteKnownDevice(CModbusQuery* answered);
    // The version code that the device of id "%d.%d.%s" last reported in its identification
    // ([KNOWN_DEVICES]); 0 when it never answered one.
    DWORD KnownDeviceVersion(const CHLVString& deviceId) const;
    // Protocol mode change and gauge contact (modbus_protocol.cpp): the result, also left as
    // the transaction's status.
    LONG ChangeProtocolMode(CTransaction* transaction);
    // Function 8, sub-function 1, to the transaction's address; the response code.
    LONG RestartDevice(CTransaction* transaction);
    // The download of a device program (modbus_download.cpp): -1 when it ended, 0 when it
    // was cancelled.
    LONG ProgramDeviceBlocks(CTransaction* transaction);
    // The pause before a stop refused with exception 1 is repeated (tests shorten it).
    void SetIllegalStopPause(DWORD ms) { m_dwIllegalStopPause = ms; }

    // ---- items (modbus_items.cpp) ----
    void AddItem(CDevDef* item) override;
    void RemoveItem(CDevDef* item) override;
    HRESULT DecodeItem(const WCHAR* itemId, WORD* deviceType, DWORD* address, DataSourceDef* def,
                       BOOL resolve) override;
    // An item of the channel's own, "%d.%d.%s.%s" decoded with the register files; the caller
    // owns *item.
    HRESULT CreateInternalItem(LONG channelIndex, DWORD code, DWORD address, LPCSTR deviceName,
                               LPCSTR registerPart, CDevDef** item);
    // Polls items once in queries of their own.
    HRESULT ReadDevice(std::vector<CDevDef*>& items, LONG tries) override;
    // Takes the waiting added and removed items into the queries (start of each poll pass).
    void ProcessItemLists();
    void CreateQueries(const std::list<CDevDef*>& items, CProtocolQueryList& queries);
    void RemoveFromQueries(const std::list<CDevDef*>& items, CProtocolQueryList& queries);
    // Completes def from the device's register file, else from the driver.
    HRESULT LookupRegister(LONG typeNumber, DWORD version, DataSourceDef* def,
                           const CDeviceInfo* driver);
    // The device's version code from the device list; E_FAIL (version 0) when not listed.
    virtual HRESULT FindDeviceVersion(const CHLVString& deviceId, DWORD* version);
    // The version of a device that neither the device list nor [KNOWN_DEVICES] knows, for
    // typing its items: it is identified (an absent one again only after a pause), so that
    // the items follow its description as the client's do, not the family file. 0 when the
    // device did not answer as the type of deviceId.
    DWORD VersionForTyping(DWORD address, const CHLVString& deviceId);
    size_t WaitingToAdd();
    size_t WaitingToRemove();

protected:
    LONG Diagnose(CTransaction* t, WORD subFunction);
    // One function 13 request of kind (1 stop, 2 start), or the function 14 poll for kind 0.
    LONG ProgramRequest(CTransaction* t, LONG kind);
    LONG StartStopProgram(CTransaction* t, BOOL start);
    // Function 17 at address with t as the record of what answered; stop is t's abort event
    // unless given.
    LONG Identify(CTransaction* t, DWORD address, LONG tries, LONG* status,
                  CModbusQuery* reply = nullptr, HANDLE stop = nullptr);
    // Makes the device of unitId answer at address (the broadcast when nothing answers there):
    // 0, 128 for another unit id there, 151 for another device type, or the exchange's code.
    // found receives the identification; t gives the abort event.
    LONG SettleAddress(CTransaction* t, CTransaction* found, DWORD address, LONG unitId,
                       LONG wantedType);
    LONG ChangeDeviceAddress(CTransaction* t);
    LONG ChangeDeviceAddresses(CTransaction* t);
    LONG ChangeAddressByUnitId(CTransaction* t);
    // The address registers db.3 and db.5 (qef, zov and jzov).
    LONG ChangeAddressByRegisters(CTransaction* t, const CHLVString& secondType,
                                  LONG secondAddress);
    // The db.194 register (ozuv); the outcome in t's second status.
    LONG ChangeAddressByRegister194(CTransaction* t, DWORD address, LONG unitId, LONG value);
    LONG GpuExchange(CTransaction* t);
    LONG WriteProtocolRegister(CTransaction* t);
    LONG ContactGauge(CTransaction* t);
    // One program block (data) or, without data, the poll of its completion; the response
    // code in t's status.
    LONG ProgramBlockRequest(CTransaction* t, const BYTE* data, LONG length, LONG tries,
                             DWORD busyWait, HANDLE stop);
    LONG SendDeviceCommand(CTransaction* t);
    LONG CommandThroughRegisters(CTransaction* t);
    // Writes values into internal items in one write request; 0 or the first item's error.
    LONG WriteInternalItems(const std::vector<CDevDef*>& items, const LONG* values, DWORD writeId);

    void CloseLine();
    // 0 when the settings name a line that can be opened, else the channel's open error.
    LONG CheckLineSettings(const ChannelSettings& s) const;
    // Closes what is open and opens the ports or the TCP session the current settings name;
    // run by the poll thread. 0 or the channel's open error, which becomes the status.
    LONG OpenLine();
    LONG OpenSerialPorts(const ChannelSettings& s, bool redundant);
    // Closes a serial line that went away (its items go bad, the status says so) ...
    void CloseLostLine();
    // ... and opens it again once its pause passed; true while it is down (the pass polls
    // nothing).
    bool ReopenLostLine();
    // Whether the start asked for a line at all (not in demo mode, not standing by).
    std::atomic<bool> m_bOpenLive{false};
    void DeleteRegistryKey();
    CHLVString RegistryKey() const;

    // Guards the session table and its bounds (a leaf lock).
    mutable std::mutex m_sessionLock;
    QuarneSession m_sessions[256];
    WORD m_wLowestPending = kNoPendingLow;
    WORD m_wHighestPending = 0;
    BOOL m_bSessionsPending = FALSE;

    // Held for the whole of one write, so that writes of the channel never interleave.
    std::mutex m_writeLock;
    // The poll thread's: per address, whether its device fell silent and the slave type it
    // last reported when identified again.
    struct AddressCheck {
        bool silent = false;
        LONG slaveType = 0;
        LONG unitId = 0;
        DWORD checkedAt = 0;
    };
    std::map<DWORD, AddressCheck> m_addressChecks;
    // Addresses whose identification for typing failed, with the tick it failed at.
    std::mutex m_typingLock;
    std::map<DWORD, DWORD> m_typingFailedAt;
    CModbusRedundantTCPPortClient m_tcp;  // used under m_csChannel
    std::atomic<BOOL> m_bTcpOpen{FALSE};
    std::atomic<BOOL> m_bDemo{FALSE};
    DWORD m_dwReopenPause = kRedundantReopenPause;
    // A serial line that went away; the poll thread opens it again (m_bLineDown: closed since).
    CLostLine m_lostLine;
    bool m_bLineDown = false;       // the poll thread's
    bool m_bLineGoneShown = false;  // the poll thread's
    DWORD m_dwIllegalStopPause = kIllegalStopPause;
    // The first port's configuration as the gauge contact found it (restored when it fails).
    CommSettings m_savedPortSettings;
    std::atomic<DWORD> m_dwLastPoll{0};
    DWORD m_dwKeepAliveIdle = kTcpKeepAliveIdle;
    std::atomic<LONG> m_nKeepAlives{0};
    CModbusQueryEnv m_queryEnv;
};
