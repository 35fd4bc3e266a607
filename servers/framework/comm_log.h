// The communication log: the record a query fills for every exchange (CCommLogRecord), and
// CChannelLog, the base of the file log and the real-time log, which filters a record, formats
// its request ("Q") and response ("R") lines and buffers them until a flush.
//
// A log has no lock of its own: the channel calls every operation of its logs under its log
// lock.
#pragma once

#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/win/types.h"
#include "servers/common/archive.h"
#include "servers/common/hlv_string.h"
#include "servers/framework/variant_helper.h"

// The result for a property name that a log or the statistics do not know.
inline constexpr LONG kCommLogUnknownProperty = static_cast<LONG>(0xC0041060);
// The result for a property value of the wrong type or one that does not convert.
inline constexpr LONG kCommLogBadValue = 1;

// An OLE date with its validity, as the logs store and show it.
struct CLogDateTime {
    enum Status : LONG { valid = 0, invalid = 1, null = 2 };

    DATE m_dt = 0;
    LONG m_status = valid;

    bool IsValid() const { return m_status == valid; }
    // The current local time to the second.
    static CLogDateTime Now();
    // A time of day to the second; invalid when it has no date.
    static CLogDateTime FromSystemTime(SYSTEMTIME st);
    static CLogDateTime FromDate(DATE dt) { return CLogDateTime{dt, valid}; }
};

// Transfer and device status codes the logs and statistics look at.
inline constexpr LONG kCommStatusNotAnswered = 138;
inline constexpr LONG kDeviceStatusTimeout = 133;
inline constexpr LONG kDeviceStatusChecksum = 134;
inline constexpr LONG kDeviceStatusNoResponseFrom = 132;

// One exchange as the logs see it. The query points m_pRequest at its own frame; the record's
// buffers serve when it does not.
struct CCommLogRecord {
    static constexpr size_t kBufferSize = 256;

    CCommLogRecord() { Reset(); }
    // A record refers to its own buffers: copies point at their own.
    CCommLogRecord(const CCommLogRecord& other);
    CCommLogRecord& operator=(const CCommLogRecord& other);

    // Both buffers emptied and pointed at, counts and marks 0, statuses 138, the time stamp
    // and both ticks now; the second note emptied (the first is kept).
    void Reset();
    // The two lengths, the device error code and the five marks.
    void ClearResults();

    BYTE m_requestBuffer[kBufferSize];
    BYTE m_responseBuffer[kBufferSize];
    const BYTE* m_pRequest = m_requestBuffer;
    const BYTE* m_pResponse = m_responseBuffer;
    DWORD m_requestLength = 0;
    DWORD m_responseLength = 0;
    DWORD m_sendTick = 0;
    DWORD m_endTick = 0;
    SHORT m_deviceErrorCode = 0;
    LONG m_commStatus = kCommStatusNotAnswered;
    LONG m_deviceStatus = kCommStatusNotAnswered;
    BOOL m_timeoutMark = FALSE;
    BOOL m_checksumMark = FALSE;
    BOOL m_undefinedErrorMark = FALSE;
    BOOL m_commError = FALSE;
    BOOL m_noResponseMark = FALSE;
    BOOL m_broadcast = FALSE;
    CLogDateTime m_timeStamp;
    SYSTEMTIME m_systemTime{};
    CHLVString m_firstNote;
    CHLVString m_secondNote;
};

class CChannelLog : public CVariantHelper {
public:
    enum State : SHORT { stopped = 0, running = 1, failed = 2 };
    enum TimeFormat : SHORT { noTime = 0, timeOfDay = 1, dateAndTime = 2 };

    static constexpr WORD kDefaultBufferLimit = 10;
    // The properties that every log has, in this order, before those of its own kind.
    static constexpr int kCommonPropertyCount = 7;
    static const char* const kCommonPropertyNames[kCommonPropertyCount];
    static const VARTYPE kCommonPropertyTypes[kCommonPropertyCount];

    CChannelLog();
    virtual ~CChannelLog() = default;

    virtual BOOL Accept(const CCommLogRecord& record) const;
    virtual void FormatStatus(const CCommLogRecord& record, BOOL request, std::string& out) const;
    virtual void StatusText(std::string& out, LONG code) const;
    virtual SHORT Start() = 0;
    virtual SHORT Stop() = 0;
    virtual LONG GetProperties(LONG& count, VARIANT& names, VARIANT& types) = 0;
    // Failure flags: 0 done, 1 refused (error tells why).
    virtual LONG GetProperty(LPCSTR name, VARIANT& value, LONG& error) = 0;
    virtual LONG SetProperty(LPCSTR name, const VARIANT& value, LONG& error) = 0;
    virtual void Flush(BOOL lock) = 0;

    // 0 when the record was logged, 1 when the filter refused it.
    LONG AddRecord(const CCommLogRecord& record, BOOL lock);
    static LONG ParseFilter(LPCSTR text);

    // The two lines of a record, as AddRecord buffers them.
    std::string FormatRequestLine(const CCommLogRecord& record) const;
    std::string FormatResponseLine(const CCommLogRecord& record) const;

    void SetState(SHORT state) {
        if (state >= stopped && state <= failed) m_state = state;
    }
    SHORT GetState() const { return m_state; }
    bool IsRunning() const { return m_state == running; }
    void ClearLines() { m_lineCount = 0; }
    void SetBufferLimit(WORD limit);
    void SetTimeFormat(SHORT format) {
        m_timeFormat = format == noTime ? noTime : format == timeOfDay ? timeOfDay : dateAndTime;
    }
    void SetCommandPosition(WORD index) { m_commandPosition = index; }
    void SetAddressPosition(WORD index) { m_addressPosition = index; }
    void SetChannelNumber(WORD number) { m_channelNumber = number; }
    void SetCharacterMode() { m_characterMode = TRUE; }
    void SetHexMode() { m_characterMode = FALSE; }

    WORD GetBufferLimit() const { return m_bufferLimit; }
    WORD GetLineCount() const { return m_lineCount; }
    WORD GetChannelNumber() const { return m_channelNumber; }
    SHORT GetTimeFormat() const { return m_timeFormat; }
    LONG GetCommandFilter() const { return m_commandFilter; }
    LONG GetAddressFilter() const { return m_addressFilter; }

    // Settings only: not the lines, their buffer or the character mode.
    void CopySettingsTo(CChannelLog& target) const;
    void CopySettingsFrom(const CChannelLog& source);
    // The common part of the settings record; on load the fields are read in full before any
    // of them replaces the log's own, so a short record changes nothing.
    void Serialize(CArchive& ar);

protected:
    // The waiting lines, oldest first (at most m_lineCount of them are valid).
    const std::vector<std::string>& Lines() const { return m_lines; }
    // Properties 0 to 6 by index.
    LONG GetCommonProperty(int index, VARIANT& value) const;
    LONG SetCommonProperty(int index, const VARIANT& value);
    static int FindProperty(LPCSTR name, const char* const* names, int count);

    // The common part of the settings record as read from an archive.
    struct CommonRecord {
        WORD version = 1;
        SHORT state = CChannelLog::stopped;
        WORD commandPosition = 0;
        WORD addressPosition = 0;
        CHLVString commandFilterText;
        CHLVString addressFilterText;
        LONG enableComAndAddr = 1;
        LONG enableTimeOutErr = 1;
        LONG enableChecksumErr = 1;
        LONG enableUndefErr = 1;
        WORD bufferLimit = kDefaultBufferLimit;
    };
    static void ReadCommon(CArchive& ar, CommonRecord& rec);
    void ApplyCommon(const CommonRecord& rec);

    WORD m_settingsVersion = 1;
    WORD m_channelNumber = 0;
    SHORT m_state = stopped;
    WORD m_commandPosition = 0;
    WORD m_addressPosition = 0;
    LONG m_commandFilter = -1;
    LONG m_addressFilter = -1;
    CHLVString m_commandFilterText = "*";
    CHLVString m_addressFilterText = "*";
    LONG m_enableComAndAddr = 1;
    LONG m_enableTimeOutErr = 1;
    LONG m_enableChecksumErr = 1;
    LONG m_enableUndefErr = 1;
    WORD m_lineCount = 0;
    WORD m_bufferLimit = kDefaultBufferLimit;
    SHORT m_timeFormat = dateAndTime;
    std::vector<std::string> m_lines;
    BOOL m_characterMode = FALSE;

private:
    void AddLine(std::string line, BOOL lock);
    void AppendTimePart(std::string& out, const CLogDateTime& when, int milliseconds) const;
    void AppendNotesAndBytes(std::string& out, const CCommLogRecord& record, const BYTE* bytes,
                             DWORD length) const;
    bool PassesByteFilter(const CCommLogRecord& record, LONG filter, WORD position) const;
};

// Builds a BSTR array of names and a VT_I2 array of type codes for a property list. On success
// both outs are replaced (their old values cleared) and 0 is returned; otherwise 1 when an
// array could not be made, else the error of storing an element, and the outs are untouched.
LONG MakePropertyArrays(const char* const* names, const VARTYPE* types, int count,
                        VARIANT& outNames, VARIANT& outTypes);
