/*
 * Turns the record of one exchange with a device into two text lines, a Q line for the request and
 * an R line for the response, and gathers such lines until they are flushed. AddRecord asks Accept
 * whether the filters and error switches want the record, formats both lines and hands them to
 * AddLine, which calls Flush once the buffer limit is reached. The settings behind this are
 * reached by property index, through an archive or by copying from log to log. Nothing here takes
 * a lock itself: the lock argument is only passed on to Flush.
 */
#include "servers/framework/comm_log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/com/comptr.h"
#include "platform/win/sync.h"
#include "platform/win/time.h"

namespace {

struct StatusEntry {
    LONG code;
    const char* text;
};

// Sorted by code.
constexpr StatusEntry kStatusTexts[] = {
    {0, "OK"},
    {1, "Illegal Func"},
    {2, "Illegal Data Addr"},
    {3, "Illegal Data Value"},
    {4, "Slave Failure"},
    {5, "Ack"},
    {6, "Busy"},
    {7, "Nack"},
    {8, "Memory Parity Err"},
    {10, "Gateway Path Unavailable"},
    {23, "Cmd Not Supp. In Boot"},
    {24, "Cfg Ongoing By Other Master"},
    {50, "Prog Erase Failure"},
    {51, "Prog Invalid File Format"},
    {52, "Prog Write Failure"},
    {53, "Prog Prohibited"},
    {54, "Prog Illegal Data Addr"},
    {55, "Prog Loaded Software Err"},
    {56, "Prog ChkSum Err"},
    {57, "Prog Send Err"},
    {60, "HReg HW Write Protection"},
    {61, "HReg SW Write Protection"},
    {62, "HReg Default Value Used"},
    {63, "HReg Value To Large"},
    {64, "HReg Value To Small"},
    {65, "HReg Not DWORD Aligned"},
    {66, "HReg Write Err"},
    {67, "HReg ChkSum Err"},
    {68, "HReg Write Protection"},
    {70, "Illegal AOut Parameter"},
    {71, "Not In Proper Current Mode"},
    {72, "Parameter Too Large"},
    {73, "Parameter Too Small"},
    {74, "HW Not Connected"},
    {75, "AOut In Multidrop Mode"},
    {81, "Can't Make Redundant Pair"},
    {82, "Cmd Disabled In Redundant Mode"},
    {83, "Cmd Disabled In Redundant Passive Mode"},
    {84, "Redundant Cmd Failed"},
    {128, "Address Busy"},
    {129, "Change Address Failed"},
    {130, "Can't Unlock"},
    {132, "Too Many Bytes"},
    {133, "TimeOut Err"},
    {134, "CheckSum Err"},
    {135, "Undefined Err"},
    {136, "Too Few Bytes"},
    {137, "Send Err"},
    {138, "No (re-)send"},
    {139, "Overrun Err"},
    {140, "Incorrect Start"},
    {141, "Parity Err"},
    {142, "Frame Err"},
    {143, "Fatal Err"},
    {144, "Cancelled"},
    {145, "Unknown Err"},
    {152, "Char Buffer Overrun"},
    {153, "Input Buffer Overflow"},
    {154, "IO Err"},
    {165, "Wrong Block Mode"},
    {166, "Write Not Allowed"},
    {167, "Dev Not Found"},
    {168, "No Ext Comm Srv Conn"},
    {169, "Non Perm Dev Addr"},
};

constexpr char kHexDigits[] = "0123456789abcdef";

// Ticks from `from` to `to`; a counter that wrapped in between counts up to its top first.
DWORD ElapsedTicks(DWORD from, DWORD to) {
    return to >= from ? to - from : (0xFFFFFFFFu - from) + to;
}

// The date's fields (to the second) moved on by whole seconds.
bool DateToFields(DATE dt, ULONGLONG addSeconds, SYSTEMTIME& st) {
    if (!VariantTimeToSystemTime(dt, &st)) return false;
    if (addSeconds == 0) return true;
    // A FILETIME counts units of 100 ns, so one second is 10,000,000 of them. Adding there carries
    // over the ends of minutes, days and months: 23:59:59 plus 2 seconds becomes 00:00:01 of the
    // next day.
    FILETIME ft{};
    if (!SystemTimeToFileTime(&st, &ft)) return false;
    ft = hv::U64ToFileTime(hv::FileTimeToU64(ft) + addSeconds * 10000000ULL);
    return FileTimeToSystemTime(&ft, &st) != FALSE;
}

}  // namespace

// ---- CLogDateTime ----

CLogDateTime CLogDateTime::Now() {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    return FromSystemTime(st);
}

// The parameter is a copy, so the caller keeps its milliseconds. A time that cannot be converted
// gives an invalid value, which AppendTimePart prints as "Invalid DateTime".
CLogDateTime CLogDateTime::FromSystemTime(SYSTEMTIME st) {
    st.wMilliseconds = 0;
    CLogDateTime t;
    if (!SystemTimeToVariantTime(&st, &t.m_dt)) t.m_status = invalid;
    return t;
}

// ---- CCommLogRecord ----

CCommLogRecord::CCommLogRecord(const CCommLogRecord& other) {
    *this = other;
}

CCommLogRecord& CCommLogRecord::operator=(const CCommLogRecord& other) {
    if (this == &other) return *this;
    std::memcpy(m_requestBuffer, other.m_requestBuffer, kBufferSize);
    std::memcpy(m_responseBuffer, other.m_responseBuffer, kBufferSize);
    // A pointer to the other record's own buffer must become a pointer to this record's buffer, or
    // the copy would read bytes that change or vanish with the original. A pointer to memory
    // elsewhere is taken over as it is, so both records then share those bytes.
    m_pRequest = other.m_pRequest == other.m_requestBuffer ? m_requestBuffer : other.m_pRequest;
    m_pResponse =
        other.m_pResponse == other.m_responseBuffer ? m_responseBuffer : other.m_pResponse;
    m_requestLength = other.m_requestLength;
    m_responseLength = other.m_responseLength;
    m_sendTick = other.m_sendTick;
    m_endTick = other.m_endTick;
    m_deviceErrorCode = other.m_deviceErrorCode;
    m_commStatus = other.m_commStatus;
    m_deviceStatus = other.m_deviceStatus;
    m_timeoutMark = other.m_timeoutMark;
    m_checksumMark = other.m_checksumMark;
    m_undefinedErrorMark = other.m_undefinedErrorMark;
    m_commError = other.m_commError;
    m_noResponseMark = other.m_noResponseMark;
    m_broadcast = other.m_broadcast;
    m_timeStamp = other.m_timeStamp;
    m_systemTime = other.m_systemTime;
    m_firstNote = other.m_firstNote;
    m_secondNote = other.m_secondNote;
    return *this;
}

// Makes the record ready for a new exchange. Only the first byte of each buffer is zeroed; the
// zero lengths keep older bytes out of the lines. Both statuses count as not answered until they
// are set, and the two ticks start equal, so that the elapsed time is 0. The first note stays, the
// second is emptied.
void CCommLogRecord::Reset() {
    m_requestBuffer[0] = 0;
    m_responseBuffer[0] = 0;
    m_pRequest = m_requestBuffer;
    m_pResponse = m_responseBuffer;
    m_broadcast = FALSE;
    ClearResults();
    m_commError = FALSE;
    m_commStatus = kCommStatusNotAnswered;
    m_deviceStatus = kCommStatusNotAnswered;
    GetLocalTime(&m_systemTime);
    m_systemTime.wMilliseconds = 0;
    m_timeStamp = CLogDateTime();
    if (!SystemTimeToVariantTime(&m_systemTime, &m_timeStamp.m_dt))
        m_timeStamp.m_status = CLogDateTime::invalid;
    m_sendTick = m_endTick = GetTickCount();
    m_secondNote.Empty();
}

// Clears the lengths, the device error code and the error marks. Statuses, times, notes, the
// broadcast flag and the buffer bytes stay as they are, so a caller that needs those fresh has to
// use Reset.
void CCommLogRecord::ClearResults() {
    m_requestLength = 0;
    m_responseLength = 0;
    m_deviceErrorCode = 0;
    m_timeoutMark = FALSE;
    m_checksumMark = FALSE;
    m_undefinedErrorMark = FALSE;
    m_commError = FALSE;
    m_noResponseMark = FALSE;
}

// ---- CChannelLog ----

const char* const CChannelLog::kCommonPropertyNames[kCommonPropertyCount] = {
    "FilterCommand",     "FilterAddress",  "EnableComAndAddr", "EnableTimeOutErr",
    "EnableChecksumErr", "EnableUndefErr", "BufferLimit",
};
// Runs parallel to the names. The index is also the case number in GetCommonProperty and
// SetCommonProperty, so the order has to be the same in all of them.
const VARTYPE CChannelLog::kCommonPropertyTypes[kCommonPropertyCount] = {
    VT_BSTR, VT_BSTR, VT_BOOL, VT_BOOL, VT_BOOL, VT_BOOL, VT_I4,
};

// The size of m_lines is the number of slots, not of waiting lines; m_lineCount says how many
// slots from the front are in use.
CChannelLog::CChannelLog() : m_lines(kDefaultBufferLimit) {}

// Gives the number to filter for, or -1 to let everything pass: for null, for text that starts
// with '*' and for text without a number. A leading '0' gives 0 at once, because atol's 0 could
// not be told from "no number". So "16" gives 16, "abc" gives -1 and "0x10" gives 0.
LONG CChannelLog::ParseFilter(LPCSTR text) {
    if (!text || text[0] == '*') return -1;
    if (text[0] == '0') return 0;
    LONG value = std::atol(text);
    return value == 0 ? -1 : value;
}

bool CChannelLog::PassesByteFilter(const CCommLogRecord& record, LONG filter, WORD position) const {
    if (filter == -1) return true;
    // A byte the request does not have never matches.
    if (!record.m_pRequest || position >= record.m_requestLength) return false;
    // Only the low byte of the filter counts: 259 is 0x103 and matches a byte of 3. A request
    // whose first byte is 0 matches no number, though it still passes a filter of -1.
    return record.m_pRequest[0] != 0 && record.m_pRequest[position] == (filter & 0xFF);
}

// Decides in two ways. A record that matches both byte filters is kept unless it carries an error
// mark whose switch is off; one such mark drops it even if another mark is switched on. A record
// that does not match, or any record while EnableComAndAddr is off, is kept only for an error mark
// that is switched on.
BOOL CChannelLog::Accept(const CCommLogRecord& record) const {
    if (m_state != running) return FALSE;
    if (m_enableComAndAddr && PassesByteFilter(record, m_commandFilter, m_commandPosition) &&
        PassesByteFilter(record, m_addressFilter, m_addressPosition)) {
        if (record.m_checksumMark && !m_enableChecksumErr) return FALSE;
        if (record.m_timeoutMark && !m_enableTimeOutErr) return FALSE;
        if (record.m_undefinedErrorMark && !m_enableUndefErr) return FALSE;
        return TRUE;
    }
    // For example, a timed-out request to an address outside the filter is still logged while
    // EnableTimeOutErr is on.
    return (record.m_checksumMark && m_enableChecksumErr) ||
           (record.m_timeoutMark && m_enableTimeOutErr) ||
           (record.m_undefinedErrorMark && m_enableUndefErr);
}

void CChannelLog::StatusText(std::string& out, LONG code) const {
    const auto* end = std::end(kStatusTexts);
    // The binary search relies on the table's order, so a new row must go in at its code's place.
    // It stops at the first code not below the one sought: 9 lands on the row for 10, fails the
    // comparison and becomes "Err 0x9".
    const auto* it = std::lower_bound(std::begin(kStatusTexts), end, code,
                                      [](const StatusEntry& e, LONG c) { return e.code < c; });
    if (it != end && it->code == code) {
        out = it->text;
        return;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "Err 0x%x", static_cast<unsigned>(code));
    out = buf;
}

// The request line shows the transfer's status, the response line the device's. The broadcast test
// comes before the error test, so a broadcast gets its text even when the transfer failed. Each
// text ends in a space, since notes or bytes follow directly.
void CChannelLog::FormatStatus(const CCommLogRecord& record, BOOL request, std::string& out) const {
    out.clear();
    if (request) {
        StatusText(out, record.m_commStatus);
        out += ' ';
    } else if (record.m_broadcast) {
        out = "No response expected (broadcast) ";
    } else if (record.m_commError) {
        // The transfer failed: the request line already says why.
    } else {
        StatusText(out, record.m_deviceStatus);
        out += ' ';
    }
}

// The milliseconds come separately because the date is printed to the second only. They follow
// "Invalid DateTime" too. With timeOfDay, 9:05:07 and 42 ms give "09:05:07.042" and two spaces.
void CChannelLog::AppendTimePart(std::string& out, const CLogDateTime& when,
                                 int milliseconds) const {
    if (m_timeFormat == noTime) return;
    char buf[64];
    SYSTEMTIME st{};
    if (!when.IsValid() || !DateToFields(when.m_dt, 0, st)) {
        out += "Invalid DateTime";
    } else if (m_timeFormat == timeOfDay) {
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", st.wHour, st.wMinute, st.wSecond);
        out += buf;
    } else {
        std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay,
                      st.wHour, st.wMinute, st.wSecond);
        out += buf;
    }
    std::snprintf(buf, sizeof buf, ".%03d  ", milliseconds);
    out += buf;
}

void CChannelLog::AppendNotesAndBytes(std::string& out, const CCommLogRecord& record,
                                      const BYTE* bytes, DWORD length) const {
    // Each note that is not empty goes in front of the bytes as "[note] ", and is written even
    // when there are no bytes to show.
    for (const CHLVString* note : {&record.m_firstNote, &record.m_secondNote}) {
        if (note->IsEmpty()) continue;
        out += '[';
        out.append(static_cast<const char*>(*note), static_cast<size_t>(note->GetLength()));
        out += "] ";
    }
    if (!bytes) return;
    // Caps the bytes read at kBufferSize, whatever length the record claims.
    const DWORD n = std::min<DWORD>(length, CCommLogRecord::kBufferSize);
    if (m_characterMode) {
        // A zero byte would end the line for every reader of the text.
        for (DWORD i = 0; i < n; ++i) out += bytes[i] ? static_cast<char>(bytes[i]) : '.';
        return;
    }
    out.reserve(out.size() + 3 * n);
    for (DWORD i = 0; i < n; ++i) {
        // High half first: the byte 0x3f becomes "3f ", three characters, which is what the
        // reserve above counts on.
        out += kHexDigits[bytes[i] >> 4];
        out += kHexDigits[bytes[i] & 0xF];
        out += ' ';
    }
}

// Puts the line together in a fixed order: time, "Q ", transfer status, notes, bytes. The response
// line has the same layout with "R ".
std::string CChannelLog::FormatRequestLine(const CCommLogRecord& record) const {
    std::string line;
    line.reserve(64 + 3 * record.m_requestLength);
    AppendTimePart(line, record.m_timeStamp, record.m_systemTime.wMilliseconds);
    line += "Q ";
    std::string status;
    FormatStatus(record, TRUE, status);
    line += status;
    AppendNotesAndBytes(line, record, record.m_pRequest, record.m_requestLength);
    return line;
}

std::string CChannelLog::FormatResponseLine(const CCommLogRecord& record) const {
    std::string line;
    line.reserve(64 + 3 * record.m_responseLength);
    if (m_timeFormat != noTime) {
        // The answer's time from the ticks of the exchange, on top of the request time.
        const DWORD requestMs = record.m_systemTime.wMilliseconds;
        const DWORD elapsed = ElapsedTicks(record.m_sendTick, record.m_endTick);
        const DWORD adjustedEnd = elapsed != 0 ? record.m_endTick - 1 : record.m_endTick;
        // g counts the milliseconds from the start of the request's whole second, which is why the
        // request's own milliseconds are added to the end tick. With a send tick of 1000, an end
        // tick of 2500 and 300 ms, g is 2499 + 300 - 1000 = 1799: the date moves on by 1 second
        // and the line shows .799.
        const DWORD g = ElapsedTicks(record.m_sendTick, adjustedEnd + requestMs);
        CLogDateTime when = record.m_timeStamp;
        SYSTEMTIME st{};
        // Below a full second the request's date can be used as it is. An invalid date is not
        // moved and stays invalid; one that cannot be moved becomes invalid, so the line says so
        // rather than show a wrong time.
        if (when.IsValid() && g / 1000 != 0) {
            if (DateToFields(when.m_dt, g / 1000, st) && SystemTimeToVariantTime(&st, &when.m_dt))
                when.m_status = CLogDateTime::valid;
            else
                when.m_status = CLogDateTime::invalid;
        }
        AppendTimePart(line, when, static_cast<int>(g % 1000));
    }
    line += "R ";
    std::string status;
    FormatStatus(record, FALSE, status);
    line += status;
    AppendNotesAndBytes(line, record, record.m_pResponse, record.m_responseLength);
    return line;
}

void CChannelLog::AddLine(std::string line, BOOL lock) {
    // The slots can run out before the limit is reached, as SetCommonProperty raises the limit
    // without adding slots, or after it, when Flush kept its lines. The buffer then grows by one
    // slot and no line is overwritten.
    if (m_lineCount >= m_lines.size()) m_lines.resize(m_lineCount + 1u);
    m_lines[m_lineCount++] = std::move(line);
    // A limit of 0 leaves no room to wait in: every line goes out at once.
    const WORD limit = m_bufferLimit ? m_bufferLimit : 1;
    // Flush empties the line count when the lines went out; a file log that could not write
    // them keeps them for its next file.
    if (m_lineCount >= limit) Flush(lock);
}

// Returns 1 for a record the filters turn away and 0 for one that was added. The two lines go in
// one by one, so a flush can fall between them: from an empty buffer with a limit of 3, the second
// record's Q line triggers the flush and its R line waits for the next one.
LONG CChannelLog::AddRecord(const CCommLogRecord& record, BOOL lock) {
    if (!Accept(record)) return 1;
    AddLine(FormatRequestLine(record), lock);
    AddLine(FormatResponseLine(record), lock);
    return 0;
}

// Does not flush. With 5 lines waiting, a new limit of 2 leaves 5 slots, and the next AddLine
// finds the count above the limit and calls Flush.
void CChannelLog::SetBufferLimit(WORD limit) {
    m_bufferLimit = limit;
    // Lines that wait keep their place.
    m_lines.resize(std::max<size_t>(limit, m_lineCount));
}

// The state is copied along with the settings, so the target counts as running if this log does.
// The target's slots are not adjusted here; CopySettingsFrom does that for its own log.
void CChannelLog::CopySettingsTo(CChannelLog& target) const {
    target.m_settingsVersion = m_settingsVersion;
    target.m_state = m_state;
    target.m_commandPosition = m_commandPosition;
    target.m_addressPosition = m_addressPosition;
    target.m_commandFilter = m_commandFilter;
    target.m_addressFilter = m_addressFilter;
    target.m_commandFilterText = m_commandFilterText;
    target.m_addressFilterText = m_addressFilterText;
    target.m_enableComAndAddr = m_enableComAndAddr;
    target.m_enableTimeOutErr = m_enableTimeOutErr;
    target.m_enableChecksumErr = m_enableChecksumErr;
    target.m_enableUndefErr = m_enableUndefErr;
    target.m_bufferLimit = m_bufferLimit;
    target.m_channelNumber = m_channelNumber;
    target.m_timeFormat = m_timeFormat;
    // The line count belongs to the lines of each log: a copy of settings taken earlier must
    // neither drop the lines that wait now nor make written ones count again.
}

void CChannelLog::CopySettingsFrom(const CChannelLog& source) {
    source.CopySettingsTo(*this);
    // Only ever grows the slots, so lines that wait in them are not cut off.
    if (m_bufferLimit >= m_lines.size()) m_lines.resize(m_bufferLimit);
}

// Unlike the lookup of channel properties, this one minds case: "bufferlimit" does not find
// "BufferLimit". The -1 for no match can go straight into GetCommonProperty or SetCommonProperty,
// which refuse it in their default case.
int CChannelLog::FindProperty(LPCSTR name, const char* const* names, int count) {
    if (!name) return -1;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(name, names[i]) == 0) return i;
    return -1;
}

LONG CChannelLog::GetCommonProperty(int index, VARIANT& value) const {
    VariantClear(&value);
    switch (index) {
        case 0:
        case 1: {
            // Clients get the filter as the text that was set, not as the number parsed from it,
            // so a "*" reads back as "*".
            const CHLVString& text = index == 0 ? m_commandFilterText : m_addressFilterText;
            value.vt = VT_BSTR;
            value.bstrVal = text.AllocSysString();
            return 0;
        }
        case 2:
        case 3:
        case 4:
        case 5: {
            // In the order of the property names from index 2 on: index 3 takes flags[1], the
            // time-out switch.
            const LONG flags[] = {m_enableComAndAddr, m_enableTimeOutErr, m_enableChecksumErr,
                                  m_enableUndefErr};
            value.vt = VT_BOOL;
            value.boolVal = static_cast<VARIANT_BOOL>(flags[index - 2] & 0xFFFF);
            return 0;
        }
        case 6:
            value.vt = VT_I4;
            value.lVal = m_bufferLimit;
            return 0;
        default:
            return 1;
    }
}

namespace {

// The text of a BSTR value or a reference to one; false for other types.
bool TextOf(const VARIANT& value, CHLVString& text) {
    if (value.vt == VT_BSTR) {
        // A null BSTR is a valid way to pass an empty text, so it is accepted and not treated as a
        // wrong type.
        text = CHLVString(value.bstrVal ? value.bstrVal : u"");
        return true;
    }
    if (value.vt == (VT_BSTR | VT_BYREF) && value.pbstrVal) {
        text = CHLVString(*value.pbstrVal ? *value.pbstrVal : u"");
        return true;
    }
    return false;
}

}  // namespace

// Numbers that a client may give in any type that converts to a 32-bit integer.
static bool NumberOf(const CVariantHelper& helper, const VARIANT& value, LONG& number) {
    if (value.vt == VT_I4) {
        number = value.lVal;
        return true;
    }
    // The conversion works on a copy, so the client's own VARIANT keeps its type and value.
    hv::Variant copy(value);
    if (FAILED(helper.ChangeType(VT_I4, *copy.Get()))) return false;
    number = copy->lVal;
    return true;
}

LONG CChannelLog::SetCommonProperty(int index, const VARIANT& value) {
    switch (index) {
        case 0:
        case 1: {
            CHLVString& text = index == 0 ? m_commandFilterText : m_addressFilterText;
            LONG& filter = index == 0 ? m_commandFilter : m_addressFilter;
            CHLVString newText;
            // Text is tried before numbers, because "*" is a valid filter that would fail the
            // conversion to an integer.
            if (TextOf(value, newText)) {
                filter = ParseFilter(newText);
                text = newText;
                return 0;
            }
            LONG number = 0;
            if (!NumberOf(*this, value, number)) return kCommLogBadValue;
            filter = number;
            // The text follows the number, since only the text is archived: 16 is kept as "16",
            // and ParseFilter makes it 16 again on loading.
            text.Format("%d", number);
            return 0;
        }
        case 2:
        case 3:
        case 4:
        case 5: {
            // The switches take a VT_BOOL only; numbers are not converted here as they are for the
            // filters and the buffer limit.
            if (value.vt != VT_BOOL) return kCommLogBadValue;
            LONG* flags[] = {&m_enableComAndAddr, &m_enableTimeOutErr, &m_enableChecksumErr,
                             &m_enableUndefErr};
            *flags[index - 2] = value.boolVal;
            return 0;
        }
        case 6: {
            LONG number = 0;
            if (!NumberOf(*this, value, number)) return kCommLogBadValue;
            // Keeps the low 16 bits, so 65537 becomes 1. A limit of 0 is allowed and makes AddLine
            // flush at every line.
            m_bufferLimit = static_cast<WORD>(number & 0xFFFF);
            return 0;
        }
        default:
            return kCommLogBadValue;
    }
}

// Reads the fields in exactly the order in which Serialize stores them; a change to one needs the
// same change to the other. They go into a separate record, so a load that breaks off halfway has
// not yet touched the log.
void CChannelLog::ReadCommon(CArchive& ar, CommonRecord& rec) {
    ar >> rec.version >> rec.state >> rec.commandPosition >> rec.addressPosition;
    ar >> rec.commandFilterText >> rec.addressFilterText;
    ar >> rec.enableComAndAddr >> rec.enableTimeOutErr >> rec.enableChecksumErr >>
        rec.enableUndefErr;
    ar >> rec.bufferLimit;
}

void CChannelLog::ApplyCommon(const CommonRecord& rec) {
    m_settingsVersion = rec.version;
    // A state that no log has is read as stopped.
    m_state = rec.state >= stopped && rec.state <= failed ? rec.state : SHORT{stopped};
    m_commandPosition = rec.commandPosition;
    m_addressPosition = rec.addressPosition;
    m_commandFilterText = rec.commandFilterText;
    m_addressFilterText = rec.addressFilterText;
    // The archive holds no filter numbers, so they are worked out again from the texts. Without
    // this the log would show the loaded filter but apply the old one.
    m_commandFilter = ParseFilter(m_commandFilterText);
    m_addressFilter = ParseFilter(m_addressFilterText);
    m_enableComAndAddr = rec.enableComAndAddr;
    m_enableTimeOutErr = rec.enableTimeOutErr;
    m_enableChecksumErr = rec.enableChecksumErr;
    m_enableUndefErr = rec.enableUndefErr;
    // Goes through SetBufferLimit rather than setting the member, so that the slots fit the loaded
    // limit and waiting lines survive.
    SetBufferLimit(rec.bufferLimit);
}

// The order and the types of these fields are the archive's format. The channel number and the
// time format are not part of it, so a load leaves them as they were.
void CChannelLog::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_settingsVersion << m_state << m_commandPosition << m_addressPosition;
        ar << m_commandFilterText << m_addressFilterText;
        ar << m_enableComAndAddr << m_enableTimeOutErr << m_enableChecksumErr << m_enableUndefErr;
        ar << m_bufferLimit;
        return;
    }
    CommonRecord rec;
    ReadCommon(ar, rec);
    ApplyCommon(rec);
}

// Builds both arrays in local variants and hands them over at the end, so a failure leaves the
// caller's two VARIANTs as they were. Returns 0, 1 when an array could not be made, or the failed
// HRESULT of an element.
LONG MakePropertyArrays(const char* const* names, const VARTYPE* types, int count,
                        VARIANT& outNames, VARIANT& outTypes) {
    CVariantHelper helper;
    hv::Variant nameArray, typeArray;
    if (helper.CreateArray(*nameArray.Get(), static_cast<ULONG>(count), VT_BSTR) != 0 ||
        helper.CreateArray(*typeArray.Get(), static_cast<ULONG>(count), VT_I2) != 0)
        return 1;
    for (LONG i = 0; i < count; ++i) {
        HRESULT hr =
            hv::SafeArray::SetElement(nameArray->parray, i, hv::Bstr{std::string_view(names[i])});
        if (FAILED(hr)) return hr;
        hr = hv::SafeArray::SetElement(typeArray->parray, i, static_cast<SHORT>(types[i]));
        if (FAILED(hr)) return hr;
    }
    // Frees what the caller's VARIANTs held before they are overwritten, so both must be
    // initialised when they come in.
    VariantClear(&outNames);
    VariantClear(&outTypes);
    nameArray.Detach(&outNames);
    typeArray.Detach(&outTypes);
    return 0;
}
