// CModbusQuery: busgate's protocol query, one Modbus RTU request to one device and the
// evaluation of its reply. This header declares the whole class; its parts live in
//   modbus_query.cpp        fields, builders, reply check, value codec
//   modbus_query_merge.cpp  poll and write blocks: merging items in and taking them out
//   modbus_query_eval.cpp   the evaluations by function code
#pragma once

#include <functional>

#include "platform/com/com.h"
#include "platform/opcda/opcda.h"
#include "platform/win/types.h"
#include "servers/framework/query.h"

class CDevDef;
class CDeviceInfo;
struct CIdentityRecord;

// Status codes the query writes besides the device's exception codes 1 to 8 and 10.
enum : LONG {
    kModbusStatusOk = 0,
    kModbusStatusProgEraseFailure = 50,
    kModbusStatusProgInvalidFile = 51,
    kModbusStatusProgWriteFailure = 52,
    kModbusStatusProgProhibited = 53,
    kModbusStatusProgIllegalAddress = 54,
    kModbusStatusProgSendError = 57,
    kModbusStatusWriteProtected = 60,
    kModbusStatusTooManyBytes = 132,
    kModbusStatusTimeout = 133,
    kModbusStatusCrcError = 134,
    kModbusStatusTooFewBytes = 136,
    kModbusStatusNoAnswer = 137,
    kModbusStatusNotAnswered = 138,
    kModbusStatusOtherAddress = 139,
    kModbusStatusFatal = 143,
    kModbusStatusProgUnknownError = 145,
    // A report-slave-id reply that is no identification of a device type this system knows
    // (another kind of slave's own text in the same ten bytes).
    kModbusStatusNotAnIdentity = 146,
    // The device at the address reported another type than the item's.
    kModbusStatusOtherDeviceType = 147,
};

// Why a write value could not be encoded.
inline constexpr HRESULT KVR_E_WRITE_VALUE_ABOVE = HRESULT(0xC0041063);
inline constexpr HRESULT KVR_E_WRITE_VALUE_BELOW = HRESULT(0xC0041064);

// Register kinds of Modbus items (CItemDef::GetRegisterKind).
enum : LONG { kModbusKindInput = 1, kModbusKindHolding = 2, kModbusKindDiscrete = 3 };

// What the queries of one channel need from their server: the loaded driver of a device-type
// number (null when none is loaded). Filled before the channel's threads start; only read
// afterwards.
struct CModbusQueryEnv {
    std::function<const CDeviceInfo*(WORD)> driverOf;
};

class CModbusQuery : public CProtocolQuery {
public:
    // The register counts a request can carry at all: a reply's byte count is one byte and
    // every frame has to fit the 512-byte buffers.
    static constexpr LONG kMaxFrameRegisters = 127;
    static constexpr LONG kMaxFrameBits = 2040;
    // A function 16 request carries at most 123 registers (a 256-byte frame), whatever the
    // driver allows for reads.
    static constexpr LONG kMaxWriteRegisters = 123;

    explicit CModbusQuery(const CModbusQueryEnv* env = nullptr);

    // CRC-16/MODBUS of length bytes (start 0xFFFF, reflected polynomial 0xA001); stored low
    // byte first behind the bytes it covers.
    static WORD ModbusCrc16(const BYTE* bytes, int length);

    // ---- CProtocolQuery ----
    BOOL BuildRequest() override;
    LONG GetFunctionCode() override { return m_nFunctionCode; }

    // ---- builders: 1, or 0 when the arguments are not usable ----
    BOOL InitBitRead(CDevDef* item);
    BOOL InitRegisterRead(CDevDef* item);
    BOOL InitWriteSingle(DWORD address, WORD reg, WORD value, WORD deviceType);
    BOOL InitDiagnostics(DWORD address, WORD subFunction, SHORT data);
    BOOL InitProgramCommand(DWORD address, LONG kind, LONG length, const BYTE* data);
    BOOL InitProgramPoll(DWORD address);
    BOOL InitBlockWrite(CDevDef* item);
    BOOL InitReportSlaveId(DWORD address, WORD deviceType);
    BOOL InitAddressChangeById(DWORD address, WORD id, BYTE newAddress);
    BOOL InitAddressChangeBySerial(DWORD address, WORD reg, DWORD number, BYTE newAddress);
    BOOL InitProtocolSwitch(DWORD address, BYTE selector);
    BOOL InitDeviceCommand(DWORD address, LONG commandKind, LONG index);

    // ---- blocks (modbus_query_merge.cpp) ----
    BOOL MergeBitItem(CDevDef* item, WORD slot);
    BOOL MergeRegisterItem(CDevDef* item, WORD slot);
    BOOL MergeWriteItem(CDevDef* item);
    BOOL RemoveBitItem(CDevDef* item, BOOL* empty);
    BOOL RemoveRegisterItem(CDevDef* item, BOOL* empty);

    // ---- reply (modbus_query.cpp, modbus_query_eval.cpp) ----
    // Checks the reply of the last exchange against the request; stores and returns the
    // status, with the failure quality in *quality.
    LONG CheckReply(LONG transport, DWORD bytesRead, WORD* quality);
    // The evaluations by function code: the status, with the repeat flag (1 on the first pass
    // of an exchange) updated and, for reads and writes, the OPC quality.
    LONG EvaluateBits(LONG transport, BOOL* repeat, WORD* quality);
    LONG EvaluateRegisters(LONG transport, BOOL* repeat, WORD* quality);
    LONG EvaluateWriteSingle(LONG transport, BOOL* repeat, WORD* quality);
    LONG EvaluateDiagnostics(LONG transport, BOOL* repeat);
    LONG EvaluateProgramCommand(LONG transport, BOOL* repeat);
    LONG EvaluateProgramPoll(LONG transport, BOOL* repeat);
    LONG EvaluateBlockWrite(LONG transport, BOOL* repeat, WORD* quality);
    LONG EvaluateReportSlaveId(LONG transport, BOOL* repeat, CIdentityRecord* record, BOOL overTcp);
    LONG EvaluateBroadcast(LONG transport, BOOL* repeat);
    LONG EvaluateProtocolSwitch(LONG transport, BOOL* repeat);
    LONG EvaluateAddressChangeBySerial(LONG transport, BOOL* repeat, CIdentityRecord* record);

    // Stores the transport result of an exchange with the local time of the answer.
    void RecordAnswer(LONG status, DWORD bytesRead, DWORD tick, const SYSTEMTIME& localTime);
    void RecordAnswer(LONG status, DWORD bytesRead, DWORD tick);
    BOOL IsAnswerTimeValid() const { return m_dtResult.IsValid(); }

    // "%d.%d.%s" of channel number, address and the device code's name; made once. 0 without
    // a device code (or one without a name).
    BOOL GetDeviceIdText(LONG channel, CHLVString& text);
    BOOL IsReadQuery() const;

    // ---- value codec ----
    // Decodes the value of vt at bytes into value; false (value unchanged) for a type without
    // a rule.
    static BOOL DecodeValue(const BYTE* bytes, VARIANT& value, VARTYPE vt, LONG dataType,
                            BOOL swap);
    // Encodes value as vt into destination; the bytes written (0 for a type without a rule).
    static LONG EncodeValue(BYTE* destination, const VARIANT& value, VARTYPE vt, LONG dataType,
                            BOOL swap);
    // Registers an item covers (at least 1).
    static LONG RegisterSpan(const CDevDef* item);
    // Encodes the item's pending write value into destination (room bytes): S_OK, or why the
    // value cannot be written (above or below the item's range, or another conversion error).
    static HRESULT EncodeWriteValue(const CDevDef* item, BYTE* destination, LONG room);

    // ---- report slave id fields of the last reply ----
    LONG GetSlaveType() const { return m_response[3]; }
    LONG GetConfigCode() const { return (LONG(m_response[4]) << 8) | m_response[5]; }
    LONG GetProgramVersion() const { return m_response[6]; }
    LONG GetProgramFunction() const { return m_response[7]; }
    LONG GetProgramRevision() const { return m_response[8]; }
    LONG GetUnitId() const;

    // ---- accessors ----
    LONG GetRegisterCount() const { return m_nRegisterCount; }
    WORD GetStartRegister() const { return m_wStartRegister; }
    WORD GetEndRegister() const { return m_wEndRegister; }
    WORD GetDiagnosticsSubFunction() const { return m_wDiagSubFunction; }
    SHORT GetDiagnosticsData() const { return m_nDiagData; }
    WORD GetDeviceCode() const { return m_wDeviceCode; }
    void SetDeviceCode(WORD code);
    BOOL IsBroadcast() const { return m_bBroadcast; }
    LONG GetLogClass() const { return m_nLogClass; }
    LONG GetLogFunction() const { return m_nLogFunction; }
    LONG GetWriteEnableValue() const { return m_nWriteEnable; }
    DWORD GetRequestLength() const { return m_dwRequestLength; }
    void SetExpectedLength(DWORD n) { m_dwExpectedLength = n; }

protected:
    // The common start of every builder.
    void Begin(DWORD address, LONG functionCode);
    // The common end: length, changed flag, CRC and log class.
    void Finish(DWORD requestLength, DWORD expected, LONG logClass);
    void Put16(int position, DWORD value);
    // Start, quantity and expected reply length from the block.
    void RewriteBlock();
    // The function code of an item's register kind; 0 for a kind that is not polled.
    static LONG FunctionOfItem(const CDevDef* item);
    bool SameDevice(const CDevDef* item) const;
    // The driver's boundaries for the function; false when no driver can give them.
    bool DriverLimits(LONG reg, LONG fc, LONG* lower, LONG* upper, LONG* maximum,
                      LONG* extended) const;
    // Puts the pending write value of every item into the request; false when one of them
    // could not be encoded.
    bool EncodeWriteValues();
    // Decodes every item of a good read into its value record.
    void DecodeItems();
    bool CrcMatches(DWORD length) const;
    // The failure tail of the poll evaluations.
    LONG FinishRead(LONG status, WORD quality, BOOL* repeat, bool registers);
    LONG CheckReplyAndCrc(LONG transport, WORD* quality);
    LONG EvaluateRead(LONG transport, BOOL* repeat, WORD* quality, bool registers);
    LONG EvaluateBroadcastCommon(LONG transport, BOOL* repeat, bool pause);
    // Stores the status; a pass that does not repeat clears the repeat counter.
    LONG EndRepeat(LONG status, BOOL* repeat);

    const CModbusQueryEnv* m_pEnv;
    SHORT m_nDiagData = 0;
    LONG m_nFunctionCode = 0;
    WORD m_wDiagSubFunction = 0;
    LONG m_nRegisterCount = 0;
    WORD m_wStartRegister = 0;
    WORD m_wEndRegister = 0;
    char m_szDeviceId[32] = {};
    BOOL m_bDeviceIdMade = FALSE;

    WORD m_wDeviceCode = 0;
    BOOL m_bBroadcast = FALSE;
    LONG m_nLogClass = 1;
    LONG m_nLogFunction = 0;
    LONG m_nWriteEnable = 0;
};
