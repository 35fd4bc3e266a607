// CHartQuery: loopgate's protocol query, one HART request to one field device with the items
// its answer carries. This header declares the whole class; its parts live in
//   hart_query.cpp     fields, framing, response validation, busy handling, value bytes
//   hart_merge.cpp     items merged into polled queries and taken out again
//   hart_decode.cpp    answers of polled queries into item values
//   hart_commands.cpp  builders and decoders of single device commands
//   hart_writes.cpp    register write requests
#pragma once

#include <functional>
#include <vector>

#include "platform/com/com.h"
#include "platform/win/types.h"
#include "servers/framework/query.h"
#include "servers/loopgate/hart_frame.h"

class CDevDef;
class CHartResultReader;
struct DeviceRequest;

// Model command keys of the composite function codes (key * 65536 + command); only the command
// number goes on the wire.
inline constexpr LONG kHartAmborCommandKey = 1;  // Ambor gateway, device type 78
inline constexpr LONG kHartCorraCommandKey = 2;  // Corra KWIL adapter, device type 79
constexpr LONG HartModelCommand(LONG key, LONG command) {
    return key * 65536 + command;
}

// The function code of an internal-data-source query, which sends nothing.
inline constexpr LONG kHartIdsFunctionCode = 2147483647;
// A command 9 or 33 slot that asks for no variable.
inline constexpr WORD kHartUnusedSlot = 250;

// Register kinds of HART items (CItemDef::GetRegisterKind).
enum : LONG {
    kHartKindInput = 1,
    kHartKindHolding = 2,
    kHartKindCmd3 = 5,
    kHartKindCmd9 = 6,
    kHartKindCmd33 = 7,
    kHartKindCmd48 = 8,
    kHartKindIds = 9,
};

// Sub-addresses: which part of a device variable an item shows.
enum : LONG {
    kHartSubLoopCurrent = 0,
    kHartSubExtendedStatus = 1,
    kHartSubValue = 2,
    kHartSubUnits = 3,
    kHartSubVariableStatus = 4,
    kHartSubClassification = 5,
    kHartSubDeviceStatus = 6,
};

// What the queries of one channel need from their server: the logs, two alarm limits of the
// server settings and the driver list's answer whether a device-type index is known. The
// channel fills it before its threads start; the queries only read it afterwards.
struct CHartQueryEnv {
    CHartLogs logs;
    DWORD dwLostHLVUpdates = 10;  // [ALARM_LIMIT] LostHLVUpdates
    DWORD dwOldCmd9Value = 120;   // [ALARM_LIMIT] OldCmd9Value, seconds
    std::function<bool(WORD)> deviceTypeKnown;
};

class CHartQuery : public CProtocolQuery, public CHartFrame {
public:
    explicit CHartQuery(WORD revision, const CHartQueryEnv* env = nullptr);

    // ---- CProtocolQuery ----
    BOOL BuildRequest() override;
    LONG GetFunctionCode() override { return m_nFunctionCode; }
    BOOL EvaluateStatus() override;
    DWORD GetQueryLength() override { return DWORD(m_nPreambles) + m_dwRequestLength; }
    const BYTE* GetRequestData() override { return m_request + kHartPreambleArea - m_nPreambles; }

    // ---- framing ----
    void InitFrame(LONG functionCode, DWORD deviceId, LONG manufacturerId, LONG deviceType,
                   LONG preambles, DWORD queryAddress, WORD deviceTypeIndex);
    void SetLongAddress(DWORD deviceId, LONG manufacturerId, LONG deviceType);
    void SetPrimaryMaster(BOOL primary);
    void SetChecksum();
    // 0 to 20 0xFF bytes before the frame (0 on HART-IP).
    void SetPreambleCount(LONG count);
    BYTE* Frame() { return m_request + kHartPreambleArea; }
    const BYTE* Frame() const { return m_request + kHartPreambleArea; }
    DWORD GetRequestLength() const { return m_dwRequestLength; }

    // ---- response ----
    BOOL LocateResponse(BOOL shortFrame);
    // Validates the response of the last exchange and sets the device status (returned).
    LONG CheckResponse(WORD* quality, LONG transport, BOOL shortFrame, BOOL learn);
    void LearnRevision(LONG universalRevision);
    void MarkAnswered();
    // C of the located response (-1 before) and the byte count it carries.
    int GetResponseCommandPos() const { return m_nResponseCommand; }
    int GetResponseByteCount() const;
    // The byte at C + offset when it was received, else -1.
    int ReceivedResponseByte(int offset) const;
    // True when the response carries width bytes at C + offset within its byte count.
    bool Carries(int offset, int width) const;
    const BYTE* ResponseAt(int offset) const { return m_response + m_nResponseCommand + offset; }

    // ---- accessors ----
    WORD GetRevision() const { return m_wHartRevision; }
    void SetRevision(WORD revision) { m_wHartRevision = revision; }
    DWORD GetDeviceId() const { return m_dwDeviceId; }
    LONG GetHartDeviceType() const { return m_nHartDeviceType; }
    LONG GetManufacturerId() const { return m_nManufacturerId; }
    BOOL IsAddressKnown() const { return m_bAddressKnown; }
    // Due at the next pass, whatever its interval.
    void PollNow() { m_dwLastPollTick = GetTickCount() - m_dwCurrentInterval; }
    LONG GetPreambleCount() const { return m_nPreambles; }
    LONG GetCount() const { return m_nCount; }
    WORD GetStartRegister() const { return m_wStartRegister; }
    WORD GetStopRegister() const { return m_wStopRegister; }
    // Ten-register windows a register-window query asks in turn to carry all of its items.
    int GetWindowCount() const { return m_nWindows; }
    LONG GetExpectedByteCount() const { return m_nExpectedByteCount; }
    BOOL IsInternal() const { return m_bInternal; }
    WORD GetSlot(int i) const { return (i >= 0 && i < 8) ? m_wSlots[i] : kHartUnusedSlot; }
    DWORD GetUpdateTime() const { return m_dwUpdateTime; }
    DWORD GetLostUpdatesLimit() const;
    DWORD GetUpdateTimeLimit() const;
    DWORD GetTimeSinceAnswer() const;
    BOOL IsUpdateTimeExceeded() const;
    WORD GetLastQuality() const { return m_wLastQuality; }
    void SetLastQuality(WORD q) { m_wLastQuality = q; }
    void SetBytesReceived(DWORD count) { m_dwBytesReceived = count; }

    // ---- value bytes ----
    using CHartFrame::Write16;
    using CHartFrame::Write32;
    // Into the request buffer at position (frame byte k is position 20 + k).
    void Write16(DWORD value, int position);
    void Write32(DWORD value, BOOL swap, int position);
    BOOL ReadValue(const BYTE* bytes, VARIANT& value, BOOL swap, LONG dataType, BOOL oneByte);
    // Bytes written; 0 when the value cannot be written there.
    LONG WriteValue(VARIANT& value, BOOL swap, int position, LONG dataType);

    // ---- polled queries (hart_merge.cpp) ----
    BOOL CreateRegisterWindow(CDevDef* item, DWORD handle, DWORD deviceId, LONG manufacturerId,
                              LONG deviceType, BOOL noIdentity, LONG preambles);
    BOOL CreateRegisterRead(CDevDef* item, DWORD handle, DWORD deviceId, LONG manufacturerId,
                            LONG deviceType, BOOL noIdentity, LONG preambles);
    BOOL CreateCmd3(CDevDef* item, DWORD handle, DWORD deviceId, LONG manufacturerId,
                    LONG deviceType, LONG preambles);
    BOOL CreateCmd9(CDevDef* item, DWORD handle, DWORD deviceId, LONG manufacturerId,
                    LONG deviceType, LONG preambles);
    BOOL CreateCmd33(CDevDef* item, DWORD handle, DWORD deviceId, LONG manufacturerId,
                     LONG deviceType, LONG preambles);
    BOOL CreateCmd48(CDevDef* item, DWORD handle, DWORD deviceId, LONG manufacturerId,
                     LONG deviceType, LONG preambles);
    BOOL CreateIds(CDevDef* item, DWORD handle, DWORD deviceId, LONG manufacturerId,
                   LONG deviceType, BOOL noIdentity);

    BOOL MatchRegisterWindow(CDevDef* item, DWORD handle);
    BOOL MatchRegisterRead(CDevDef* item, DWORD handle, LONG maxRegisters);
    BOOL MatchCmd3(CDevDef* item, DWORD handle);
    BOOL MatchCmd9(CDevDef* item, DWORD handle);
    BOOL MatchCmd33(CDevDef* item, DWORD handle);
    BOOL MatchCmd48(CDevDef* item, DWORD handle);
    BOOL MatchIds(CDevDef* item, DWORD handle);

    BOOL RemoveRegisterWindowItem(CDevDef* item, BOOL* empty);
    BOOL RemoveRegisterReadItem(CDevDef* item, BOOL* empty);
    BOOL RemoveCmd3Item(CDevDef* item, BOOL* empty);
    BOOL RemoveCmd9Item(CDevDef* item, BOOL* empty);
    BOOL RemoveCmd33Item(CDevDef* item, BOOL* empty);
    BOOL RemoveCmd48Item(CDevDef* item, BOOL* empty);
    BOOL RemoveIdsItem(CDevDef* item, BOOL* empty);

    void UpdateRegisterHeader();
    BOOL UpdateCmd3Item(CDevDef* item, DWORD handle, BOOL add);

    // The slot key of an item in this query's kind.
    static WORD RegisterSlot(const CDevDef* item);
    static WORD VariableSlot(const CDevDef* item);

    // ---- decoders of polled queries (hart_decode.cpp) ----
    // (out quality, transport result, in-out retry flag) -> device status.
    LONG DecodeRegisterWindow(WORD* quality, LONG transport, BOOL* retry);
    LONG DecodeRegisterRead(WORD* quality, LONG transport, BOOL* retry);
    LONG DecodeCmd3(WORD* quality, LONG transport, BOOL* retry);
    LONG DecodeCmd9(WORD* quality, LONG transport, BOOL* retry);
    LONG DecodeCmd33(WORD* quality, LONG transport, BOOL* retry);
    LONG DecodeCmd48(WORD* quality, LONG transport, BOOL* retry, DeviceRequest* record = nullptr);
    LONG DecodeCmd16(WORD* quality, LONG transport, BOOL* retry, DeviceRequest* record = nullptr);
    LONG DecodeWriteAck(WORD* quality, LONG transport, BOOL* retry);
    LONG DecodeAck(WORD* quality, LONG transport, BOOL* retry);
    // The decoder of the query's function code; 135 for a code without a polled decoder.
    LONG DecodePolled(WORD* quality, LONG transport, BOOL* retry);
    // An IDS query that the channel marked answered; ackCondition is what the channel's
    // acknowledge statistics report for the query's device address.
    LONG EvaluateIds(BOOL ackCondition);
    void EvaluateCmd9Slot0UpdateTime(BOOL skip);

    // ---- device commands (hart_commands.cpp) ----
    BOOL BuildCmd0(DWORD address, DWORD deviceId, LONG manufacturerId, LONG deviceType,
                   LONG preambles);
    BOOL BuildShortCmd0(DWORD pollingAddress, LONG preambles);
    BOOL BuildCmd11(const char* tag, LONG preambles);
    BOOL BuildCmd6(DWORD deviceId, DWORD newAddress, LONG manufacturerId, LONG deviceType,
                   LONG preambles, LONG loopCurrentMode);
    BOOL BuildCmd16(CDevDef* item, DWORD handle, DWORD deviceId, LONG manufacturerId,
                    LONG deviceType, LONG preambles);
    BOOL BuildCmd42(DWORD deviceId, DWORD address, LONG manufacturerId, LONG deviceType,
                    LONG preambles);
    BOOL BuildCmd130(DWORD address, DWORD deviceId, LONG value, LONG manufacturerId,
                     LONG deviceType, LONG preambles, LONG number);
    BOOL BuildBurstControl(LONG controlCode, LONG manufacturerId, LONG deviceType, DWORD deviceId,
                           LONG preambles);
    BOOL BuildCmd196(const DeviceRequest* request, DWORD deviceId, LONG manufacturerId,
                     LONG deviceType, LONG preambles);
    BOOL BuildCmd197(const DeviceRequest* request, DWORD deviceId, LONG manufacturerId,
                     LONG deviceType, LONG preambles);
    // Every other builder of the command table, by function code (composite for the model
    // commands): 7, 12, 13, 17, 18, 20, 22, 38, 50, 51, 53, 54, 71, 74, 76, 84, 101-105,
    // 107-109, 768, 0x0302, 773, 774, 778, Corra 164-166, 181, 184, 185, Ambor 199-203, 213.
    BOOL BuildTableCommand(LONG functionCode, const DeviceRequest* request, DWORD deviceId,
                           LONG manufacturerId, LONG deviceType, LONG preambles);
    // The builder of a HART command number as a client asks for it (SendDeviceCommand3):
    // model commands by the device type; commands 0, 6 and 11 from the request's data.
    BOOL BuildDeviceCommand(LONG command, const DeviceRequest* request, DWORD address,
                            LONG manufacturerId, LONG deviceType, LONG preambles);
    // The decoder of the query's function code, filling the record's results.
    LONG DecodeDeviceCommand(DeviceRequest* record, LONG transport, BOOL* retry);

    LONG DecodeCmd0(DeviceRequest* record, LONG transport, BOOL* retry);
    LONG DecodeCmd6(DeviceRequest* record, LONG transport, BOOL* retry);
    LONG DecodeCmd196(DeviceRequest* record, LONG transport, BOOL* retry);

    // ---- write requests (hart_writes.cpp) ----
    BOOL CreateRegisterWrite(CDevDef* item, DWORD deviceId, LONG manufacturerId, LONG deviceType,
                             LONG preambles);
    BOOL MatchRegisterWrite(CDevDef* item, LONG maxRegisters);
    BOOL CreateWriteRegister(DWORD queryAddress, DWORD deviceId, CDevDef* const* entries,
                             LONG manufacturerId, LONG deviceType, LONG preambles);
    BOOL CreateWriteRegisterPair(DWORD queryAddress, DWORD deviceId, CDevDef* const* entries,
                                 int count, LONG manufacturerId, LONG deviceType, LONG preambles);
    BOOL CreateWriteRegisterBlock(DWORD queryAddress, DWORD deviceId, CDevDef* const* entries,
                                  int count, LONG manufacturerId, LONG deviceType, LONG preambles);
    // Part of a value longer than two registers that no ten-register block covers: the
    // registers from offset on, two at a time (command 136), the last one alone when the
    // count is odd (135). Only the part that carries the item completes its write.
    BOOL CreateWriteRegisterPart(DWORD queryAddress, DWORD deviceId, CDevDef* item, LONG offset,
                                 bool carriesItem, LONG manufacturerId, LONG deviceType,
                                 LONG preambles);
    static BOOL FindRegisterPair(CDevDef* const* entries, int count, int* n);
    static BOOL FindRegisterBlock(CDevDef* const* entries, int count, int* n);
    // The message register (24 bytes of packed text) and the long tag register (32
    // characters) are more than the fixed writes carry: a device without block writes gets
    // each with its universal command (17, 22), whose item completes as the register writes'
    // do. 0 for any other register.
    static LONG UniversalTextCommand(const CDevDef* item);
    BOOL CreateUniversalTextWrite(CDevDef* item, DWORD deviceId, LONG manufacturerId,
                                  LONG deviceType, LONG preambles);

protected:
    // Commands 9 and 33 (fc): their queries share the slot rules.
    BOOL CreateVariableQuery(LONG fc, CDevDef* item, DWORD handle, DWORD deviceId,
                             LONG manufacturerId, LONG deviceType, LONG preambles);
    BOOL MatchVariableQuery(LONG fc, CDevDef* item, DWORD handle);
    BOOL RemoveVariableItem(LONG fc, CDevDef* item, BOOL* empty);
    BOOL UpdateVariableSlot(LONG fc, CDevDef* item, DWORD handle, BOOL add);
    // The model commands 196 and 197 of device type 110, framed by their codec.
    BOOL BuildCodecCommand(LONG fc, int mode, const DeviceRequest* request, DWORD deviceId,
                           LONG manufacturerId, LONG deviceType, LONG preambles);
    const CHartQueryEnv& Env() const { return *m_pEnv; }
    bool DeviceTypeKnown() const;
    // The common precondition of Match and Remove: the item's device and kind fit.
    bool SameDevice(const CDevDef* item) const;
    // The first steps of matching an item into a register query read by `input` or `holding`
    // (after its kind): kNo for another device, poll interval or command, or while the device
    // type is unknown; kHeld, the query marked changed, for a register it holds already;
    // kTry, with the item's register, when the query's range decides.
    enum class RegisterMatch { kNo, kHeld, kTry };
    RegisterMatch StartRegisterMatch(CDevDef* item, LONG input, LONG holding, WORD* reg);
    void StoreIdentity(LONG functionCode, DWORD deviceId, LONG manufacturerId, LONG deviceType,
                       LONG preambles, DWORD queryAddress, WORD deviceTypeIndex);
    void WriteHeaderBytes();
    // Common tail of a polled decoder: retry, slowing and failure qualities.
    LONG FinishPolled(LONG status, WORD quality, BOOL* retry, bool slows);
    // A device command's common decoder frame; fill runs on success with a record.
    LONG DecodeWith(DeviceRequest* record, LONG transport, BOOL* retry, BOOL shortFrame, BOOL learn,
                    const std::function<void(DeviceRequest&)>& fill);
    // DecodeWith whose fill reads result fields through a reader; a field the answer does not
    // carry empties the results and gives 136.
    LONG DecodeFields(DeviceRequest* record, LONG transport, BOOL* retry, BOOL shortFrame,
                      BOOL learn,
                      const std::function<void(DeviceRequest&, CHartResultReader&)>& fill);
    friend class CHartTableBuilder;
    friend class CHartAnswerDecoder;
    BOOL PrepareTableCommand(LONG functionCode, LONG requestLength, LONG responseLength,
                             LONG byteCount, DWORD deviceId, LONG manufacturerId, LONG deviceType,
                             LONG preambles);
    // Writes an item's pending value at a request position; true when exactly its size went.
    BOOL WriteRegisterValue(CDevDef* item, int position);
    void BeginFixedWrite(LONG functionCode, DWORD deviceId, LONG manufacturerId, LONG deviceType,
                         LONG preambles, DWORD address, WORD typeIndex, WORD start, LONG registers,
                         LONG family, BYTE byteCount);
    // Decodes an item's field at C + offset into its value record; false when the answer does
    // not carry the field or it does not convert.
    bool DecodeItemAt(CDevDef* item, int offset, BOOL oneByte);
    // The same from bytes gathered elsewhere: false when they end before the item's value.
    bool DecodeItemFrom(CDevDef* item, const BYTE* bytes, int size, int offset);
    // A register window asks the window at index next time (frame bytes 8-9).
    void AskWindow(int index);

    const CHartQueryEnv* m_pEnv;
    LONG m_nFunctionCode = 0;
    LONG m_nCount = 0;
    WORD m_wStartRegister = 0;
    WORD m_wStopRegister = 0;
    DWORD m_dwDeviceId = 0;
    BOOL m_bAddressKnown = FALSE;
    LONG m_nManufacturerId = 79;
    LONG m_nHartDeviceType = 239;
    LONG m_nPreambles = 5;
    LONG m_nExpectedByteCount = 0;
    int m_nResponseFrame = -1;
    int m_nResponseCommand = -1;
    BOOL m_bInternal = FALSE;
    DWORD m_dwLastSlot0TimeStamp = 0;
    DWORD m_dwUpdateTime = 0;
    WORD m_wHartRevision;
    WORD m_wSlots[8];
    WORD m_wLastQuality = kHartQualityGood;
    // An item longer than the rest of its window is read over several windows, asked one
    // after the other in one exchange; the registers of the windows answered so far.
    int m_nWindows = 1;
    int m_nWindowAt = 0;
    std::vector<BYTE> m_windowBytes;
};
