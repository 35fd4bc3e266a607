/*
 * Keeps the state of polled device requests and decides which one goes out next. A query holds its
 * items by slot, the outcome of its last exchange and its pacing. The caller stores the transfer
 * and device results in it, and from these come the item qualities, the retry decisions and the
 * log record. A query list owns its queries and hands them out one at a time, already locked:
 * changed ones first, then due ones in rotation, then a sparing probe of slowed ones. Text values
 * are converted between VARIANTs and plain or 6-bit packed register bytes.
 */
#include "servers/framework/query.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win/codepage.h"
#include "platform/win/sync.h"
#include "platform/win/time.h"
#include "servers/framework/items.h"

namespace {

// Register data types of text values.
constexpr LONG kPackedText6 = 15;
constexpr LONG kPackedText12 = 16;
constexpr LONG kPackedText24 = 17;
// A date rather than a text: VarTypeSize gives it 4 bytes, but DecodeText and EncodeText reject it
// because PackedBytesOf returns 0 for it.
constexpr LONG kHartDate = 18;
constexpr LONG kText16 = 20;
constexpr LONG kText32 = 21;

// The 0 for any other type is what makes DecodePackedText and EncodePackedText refuse it.
LONG PackedBytesOf(LONG dataType) {
    switch (dataType) {
        case kPackedText6:
            return 6;
        case kPackedText12:
            return 12;
        case kPackedText24:
            return 24;
        default:
            return 0;
    }
}

// Exchanges the two bytes of each 16-bit register in place. With an odd count the last byte stays
// where it is.
void SwapPairs(BYTE* bytes, LONG count) {
    for (LONG i = 0; i + 1 < count; i += 2) std::swap(bytes[i], bytes[i + 1]);
}

// The text of a VARIANT in the 8-bit code page; false when it has none.
bool TextOf(const VARIANT& value, std::string& text) {
    // SysStringLen takes the stored length, so embedded null characters survive. A null BSTR
    // counts as an empty text, not as a failure.
    if (value.vt == VT_BSTR) {
        text = value.bstrVal
                   ? hv::FromUtf16(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)))
                   : std::string();
        return true;
    }
    VARIANT converted;
    VariantInit(&converted);
    if (FAILED(VariantChangeType(&converted, &value, 0, VT_BSTR))) return false;
    // The converted value is a VT_BSTR, so this recursion goes one level deep at most.
    const bool ok = TextOf(converted, text);
    VariantClear(&converted);
    return ok;
}

HRESULT StoreText(VARIANT& value, const std::string& text) {
    const std::u16string wide = hv::ToUtf16(text);
    // The new string is allocated before the old value is cleared, so when memory is short the
    // caller's VARIANT stays intact.
    BSTR b = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!b) return E_OUTOFMEMORY;
    VariantClear(&value);
    value.vt = VT_BSTR;
    value.bstrVal = b;
    return S_OK;
}

}  // namespace

// The bytes a value takes in the device's data, not in memory: a packed text of 8 characters
// counts as 6. A result of 0 means that this pairing of VARTYPE and data type has no size here.
LONG VarTypeSize(VARTYPE vt, LONG dataType) {
    switch (vt) {
        case VT_I2:
        case VT_UI2:
            return 2;
        case VT_I4:
        case VT_R4:
        case VT_UI4:
            return 4;
        case VT_R8:
            return 8;
        case VT_DATE:
            return dataType == kHartDate ? 4 : 0;
        case VT_BSTR:
            switch (dataType) {
                case kPackedText6:
                    return 6;
                case kPackedText12:
                    return 12;
                case kPackedText24:
                    return 24;
                case kText16:
                    return 16;
                case kText32:
                    return 32;
                default:
                    return 0;
            }
        default:
            return 0;
    }
}

// ---- CProtocolQuery ----

CProtocolQuery::CProtocolQuery() {
    // All the ticks start at the present, so a new query becomes due by time only after a full
    // interval. One marked as changed does not wait for that.
    const DWORD now = GetTickCount();
    m_dwLastPollTick = m_dwSendTick = m_dwPrevSuccessTick = m_dwLastSuccessTick = now;
    m_dwBusyStart = 0;
    TakeResultTime();
}

// Gives back the reference that AddItem took for each slot.
CProtocolQuery::~CProtocolQuery() {
    for (auto& [slot, item] : m_items)
        if (item) item->Release();
    m_items.clear();
}

// The FILETIME is UTC and becomes the time stamp of the items; the SYSTEMTIME and the date derived
// from it are local time and go into the log record.
void CProtocolQuery::TakeResultTime() {
    GetSystemTimeAsFileTime(&m_ftResult);
    GetLocalTime(&m_stResult);
    m_dtResult.m_status = SystemTimeToVariantTime(&m_stResult, &m_dtResult.m_dt)
                              ? CLogDateTime::valid
                              : CLogDateTime::invalid;
}

BOOL CProtocolQuery::Reset() {
    m_nCommStatus = m_nDeviceStatus = QUERY_STATUS_NOT_ANSWERED;
    m_dwBytesReceived = 0;
    m_dwTransferValue = 0;
    ResetCount(TRUE);
    // EvaluateStatus measures the busy wait from this moment, so Reset has to come before the
    // first attempt of an exchange and not between its busy repeats.
    m_dwBusyStart = GetTickCount();
    return TRUE;
}

// TRUE asks the caller to send the query again. Every path that ends the attempts also clears the
// try count, so the next exchange starts with its full allowance.
BOOL CProtocolQuery::EvaluateStatus() {
    auto retry = [this] {
        // The first attempt counts as a try: with a maximum of 3, the first and second failures
        // return TRUE and the third returns FALSE.
        if (++m_nTryCount < m_nMaxTries) return TRUE;
        ResetCount(TRUE);
        return FALSE;
    };
    if (m_nCommStatus == QUERY_STATUS_NO_ANSWER) return retry();
    if (m_nCommStatus == QUERY_STATUS_ANSWERED || m_nCommStatus == QUERY_STATUS_NOT_ANSWERED) {
        const LONG s = m_nDeviceStatus;
        // A busy answer uses up no tries; it is bounded by time alone, until m_dwBusyWait has
        // passed since Reset.
        if (s == QUERY_STATUS_BUSY) {
            ResetCount(TRUE);
            return !HasTimeElapsed(GetTickCount(), m_dwBusyStart, m_dwBusyWait);
        }
        // With these device codes the query is not repeated. Codes outside the two ranges use up a
        // try like a missing answer.
        if ((s >= 1 && s <= 4) || (s >= 8 && s <= 86)) {
            ResetCount(TRUE);
            return FALSE;
        }
        return retry();
    }
    ResetCount(TRUE);
    return FALSE;
}

void CProtocolQuery::AddItem(DWORD value, WORD slot, CDevDef* item) {
    // A value of 0 is not stored, so GetItemValue reports FALSE for it, and a value the slot held
    // earlier stays in place.
    if (value != 0) m_itemValues[slot] = value;
    if (!item) return;
    // The new reference is taken before the old one is released; putting the same item into its
    // slot again therefore cannot drop its last reference.
    item->AddRef();
    auto [it, inserted] = m_items.emplace(slot, item);
    if (!inserted) {
        // A slot holds one item: the one it held before lets go.
        CDevDef* old = it->second;
        it->second = item;
        if (old) old->Release();
    }
}

// The slot's reference ends here, so the out pointer is set to null and does not hand the item
// over. The item leaves the map before Release, which may destroy it.
void CProtocolQuery::RemoveItem(WORD slot, CDevDef** item) {
    m_itemValues.erase(slot);
    CDevDef* held = nullptr;
    if (auto it = m_items.find(slot); it != m_items.end()) {
        held = it->second;
        m_items.erase(it);
    }
    if (item) *item = nullptr;
    if (held) held->Release();
}

void CProtocolQuery::SetItemsStatus(WORD quality) {
    // Only a busy answer keeps the old values while its retry is to come: after any other
    // failure no retry follows, and a value the device did not give is never shown good.
    const bool busy = m_nDeviceStatus == QUERY_STATUS_BUSY || m_nDeviceStatus == QUERY_STATUS_BUSY2;
    if (busy && BusyRetryPending() && !BusyLimitExceeded()) return;
    for (auto& [slot, item] : m_items) {
        if (!item) continue;
        CItemValue& rec = item->GetValueRecord();
        rec.wQuality = quality;
        // The stamp is the time of the last stored result, not the present, so SetResult has to
        // run first for a fresh failure to show its own time. The value itself is left as it was.
        rec.ftTime = m_ftResult;
    }
}

void CProtocolQuery::SetQueryChanged() {
    m_bChanged = TRUE;
    m_nBuildState = QUERY_STATUS_NOT_ANSWERED;
}

CDevDef* CProtocolQuery::GetItem(WORD slot) const {
    auto it = m_items.find(slot);
    return it == m_items.end() ? nullptr : it->second;
}

BOOL CProtocolQuery::GetItemValue(WORD slot, DWORD& value) const {
    auto it = m_itemValues.find(slot);
    if (it == m_itemValues.end()) return FALSE;
    value = it->second;
    return TRUE;
}

void CProtocolQuery::SetCommStatus(LONG code, BOOL alsoDevice) {
    m_nCommStatus = code;
    if (alsoDevice) m_nDeviceStatus = code;
}

void CProtocolQuery::SetTransferResult(LONG commStatus, DWORD transferValue, DWORD sendTick) {
    m_nCommStatus = commStatus;
    m_dwTransferValue = transferValue;
    m_dwSendTick = sendTick;
}

void CProtocolQuery::SetResult(LONG deviceStatus, DWORD bytesReceived, DWORD tick) {
    m_dwBytesReceived = bytesReceived;
    TakeResultTime();
    m_nDeviceStatus = deviceStatus;
    // The success ticks move only for status 0 with more than one byte received. The poll tick
    // below moves for failures too, so a failing query still waits out its interval.
    if (deviceStatus == 0 && bytesReceived > 1) {
        m_dwPrevSuccessTick = m_dwLastSuccessTick;
        m_dwLastSuccessTick = tick;
    }
    m_dwLastPollTick = tick;
}

void CProtocolQuery::SetBuildState(LONG state) {
    m_nBuildState = state;
    // A successful build resets the no-answer count, but ends slow polling only if that was
    // entered at level 1 or lower.
    if (state == 0) RestoreInterval(1);
}

// Without force the count is cleared only for queries set to reset their retries every time.
void CProtocolQuery::ResetCount(BOOL force) {
    if (force || m_bResetRetriesAlways) m_nTryCount = 0;
}

void CProtocolQuery::SetPollInterval(DWORD ms) {
    m_dwCurrentInterval = m_dwNormalInterval = ms;
}

void CProtocolQuery::SetSlowPolling(DWORD ms, BOOL enabled) {
    m_dwSlowInterval = ms;
    m_bSlowPolling = enabled;
}

BOOL CProtocolQuery::IsDue() const {
    return HasTimeElapsed(GetTickCount(), m_dwLastPollTick, m_dwCurrentInterval);
}

// Counts from the last success and not from the last poll: with a factor of 3 and an interval of
// 1000 ms it turns true after 3 seconds without a good answer, however often the query was sent.
BOOL CProtocolQuery::IsDueScaled(DWORD factor) const {
    return HasTimeElapsed(GetTickCount(), m_dwLastSuccessTick, factor * m_dwCurrentInterval);
}

void CProtocolQuery::NoteNoAnswer(LONG level, BOOL count) {
    // With a threshold of 3, three counted calls only raise the counter and the fourth slows the
    // query. A call with count FALSE skips the threshold.
    if (count && m_nNoAnswers < m_nNoAnswersBeforeSlowing) {
        ++m_nNoAnswers;
        return;
    }
    if (m_bSlowPolling) {
        m_dwCurrentInterval = m_dwSlowInterval;
        m_nPriorityLevel = level;
    }
}

void CProtocolQuery::RestoreInterval(LONG level) {
    m_nNoAnswers = 0;
    // A level below the one that slowed the query cannot lift the slowing: slowed at 2, it ignores
    // a call with 1 and returns to normal with 2. The no-answer count is cleared either way.
    if (level >= m_nPriorityLevel) {
        m_dwCurrentInterval = m_dwNormalInterval;
        m_nPriorityLevel = level;
    }
}

void CProtocolQuery::ResumeAfterSilence() {
    // A query whose last exchange went unanswered goes now too: at its normal interval, which
    // may be minutes, its items would stay bad that long.
    const bool failed = m_nDeviceStatus != QUERY_STATUS_ANSWERED;
    if (!IsSlowed() && !failed) return;
    // Passing the query's own level makes the comparison in RestoreInterval succeed, whatever
    // slowed it.
    if (IsSlowed()) RestoreInterval(m_nPriorityLevel);
    // Dating the last poll back by one interval makes the query due at once. The interval is
    // restored first, so the shift matches the one IsDue will use.
    m_dwLastPollTick = GetTickCount() - m_dwCurrentInterval;
}

void CProtocolQuery::EnableBusyRetry() {
    m_bBusyRetry = TRUE;
    m_nBusyRetries = 1;
}

BOOL CProtocolQuery::NextBusyRetry() {
    if (!BusyRetryPending()) return FALSE;
    if (m_nDeviceStatus != QUERY_STATUS_BUSY && m_nDeviceStatus != QUERY_STATUS_BUSY2) return FALSE;
    // EnableBusyRetry starts the counter at 1, so a limit of 3 grants three retries. The fourth
    // call sets the counter to 0 and returns FALSE.
    if (m_nBusyRetries <= m_nBusyRetryLimit) {
        ++m_nBusyRetries;
        return TRUE;
    }
    m_nBusyRetries = 0;
    return FALSE;
}

LONG CProtocolQuery::PackedTextLength(LONG bytes) {
    switch (bytes) {
        case 6:
            return 8;
        case 12:
            return 16;
        case 24:
            return 32;
        default:
            return 0;
    }
}

HRESULT CProtocolQuery::DecodeText(const BYTE* source, VARIANT& value, LONG dataType, BOOL swap) {
    if (!source) return E_INVALIDARG;
    if (dataType == kText16 || dataType == kText32) {
        const LONG n = dataType == kText16 ? 16 : 32;
        BYTE bytes[32];
        // All 16 or 32 bytes are taken as they are, so padding at the end stays in the text.
        std::memcpy(bytes, source, static_cast<size_t>(n));
        if (swap) SwapPairs(bytes, n);
        return StoreText(value,
                         std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n)));
    }
    return DecodePackedText(source, PackedBytesOf(dataType), value, swap);
}

HRESULT CProtocolQuery::DecodePackedText(const BYTE* source, LONG bytes, VARIANT& value,
                                         BOOL swap) {
    // The length check admits only 6, 12 and 24, which also keeps the copy within buf.
    if (!source || PackedTextLength(bytes) == 0) return E_INVALIDARG;
    BYTE buf[24];
    std::memcpy(buf, source, static_cast<size_t>(bytes));
    if (swap) SwapPairs(buf, bytes);
    std::string text;
    for (LONG i = 0; i + 2 < bytes; i += 3) {
        const DWORD group = (DWORD(buf[i]) << 16) | (DWORD(buf[i + 1]) << 8) | buf[i + 2];
        for (int k = 3; k >= 0; --k) {
            const BYTE v = static_cast<BYTE>((group >> (6 * k)) & 0x3F);
            // Codes below 32 stand for the characters from 64 up, the others for themselves: 1
            // becomes 'A' (65), while 48 stays '0'.
            text += static_cast<char>(v < 32 ? v + 64 : v);
        }
    }
    return StoreText(value, text);
}

LONG CProtocolQuery::EncodeText(BYTE* destination, VARIANT& value, LONG dataType, BOOL swap) {
    if (!destination) return 0;
    if (dataType == kText16 || dataType == kText32) {
        const LONG n = dataType == kText16 ? 16 : 32;
        std::string text;
        if (!TextOf(value, text)) return 0;
        // Longer texts are cut and shorter ones filled with blanks, so the device's whole field is
        // overwritten.
        text.resize(static_cast<size_t>(n), ' ');
        std::memcpy(destination, text.data(), static_cast<size_t>(n));
        if (swap) SwapPairs(destination, n);
        return n;
    }
    return EncodePackedText(destination, PackedBytesOf(dataType), value, swap);
}

LONG CProtocolQuery::EncodePackedText(BYTE* destination, LONG bytes, VARIANT& value, BOOL swap) {
    const LONG chars = PackedTextLength(bytes);
    if (!destination || chars == 0) return 0;
    std::string text;
    if (!TextOf(value, text)) return 0;
    // Six bits cannot hold lower case: 'a' (0x61) would keep only 0x21 and come back as '!'.
    for (char& c : text) c = hv::AnsiToUpper(c);
    text.resize(static_cast<size_t>(chars), ' ');
    for (LONG i = 0, o = 0; i < chars; i += 4, o += 3) {
        DWORD group = 0;
        // Four characters fill three bytes: "ABCD" gives the codes 1, 2, 3, 4 and thus the bytes
        // 04 20 C4.
        for (int k = 0; k < 4; ++k) group = (group << 6) | (BYTE(text[size_t(i + k)]) & 0x3F);
        destination[o] = static_cast<BYTE>(group >> 16);
        destination[o + 1] = static_cast<BYTE>(group >> 8);
        destination[o + 2] = static_cast<BYTE>(group);
    }
    if (swap) SwapPairs(destination, bytes);
    // The caller's VARIANT is changed too: it now holds the upper-case text, cut or padded to the
    // field, as it was packed.
    StoreText(value, text);
    return bytes;
}

void CProtocolQuery::FillLogRecord() {
    CCommLogRecord& r = m_logRecord;
    // The marks below are only ever set to TRUE, so those of the previous exchange have to be
    // cleared first.
    r.Reset();
    r.m_pRequest = GetRequestData();
    r.m_pResponse = m_response;
    r.m_timeStamp = m_dtResult;
    r.m_systemTime = m_stResult;
    r.m_deviceStatus = m_nDeviceStatus;
    // Both lengths are capped at the buffer size, so a reader of the record does not run past the
    // data.
    r.m_responseLength = std::min<DWORD>(m_dwBytesReceived, kBufferSize);
    r.m_endTick = m_dwLastPollTick;
    r.m_requestLength = std::min<DWORD>(m_dwTransferValue, kBufferSize);
    r.m_sendTick = m_dwSendTick;
    r.m_commStatus = m_nCommStatus;
    const LONG s = m_nDeviceStatus;
    if (s != 0) {
        if (s == kDeviceStatusTimeout)
            r.m_timeoutMark = TRUE;
        else if (s == kDeviceStatusChecksum)
            r.m_checksumMark = TRUE;
        else if (IsFailedStatus())
            r.m_deviceErrorCode = static_cast<SHORT>(s);
        else
            r.m_undefinedErrorMark = TRUE;
        // Set in addition to whichever mark was chosen above.
        if (s > 131) r.m_noResponseMark = TRUE;
    }
    if (m_nCommStatus != 0 && m_nCommStatus != QUERY_STATUS_NOT_ANSWERED) r.m_commError = TRUE;
}

// ---- CProtocolQueryList ----

int CProtocolQueryList::AddToFreeSlot(CProtocolQuery* query) {
    // Emptied slots are used again before the list grows. Slots are never moved, so a returned
    // index stays valid until DeleteAll.
    for (size_t i = 0; i < m_queries.size(); ++i) {
        if (!m_queries[i]) {
            m_queries[i] = query;
            return static_cast<int>(i);
        }
    }
    m_queries.push_back(query);
    return static_cast<int>(m_queries.size() - 1);
}

bool CProtocolQueryList::Skipped(const CProtocolQuery* q, BOOL limitFlag, LONG level) const {
    return limitFlag && q->GetPollInterval() > static_cast<DWORD>(level);
}

// The query comes back locked and the caller has to unlock it; those passed over are unlocked
// here. Null means that nothing is to be sent now.
CProtocolQuery* CProtocolQueryList::GetNextQuery(BOOL limitFlag, LONG level) {
    for (CProtocolQuery* q : m_queries) {
        if (!q) continue;
        q->Lock();
        // Changed queries are searched from the front each time, ahead of the rotation. The mark
        // is not cleared here, so the query is offered again until someone clears it.
        if (!Skipped(q, limitFlag, level) && q->IsChanged()) return q;
        q->Unlock();
    }
    if (m_nCursor < 0 || m_nCursor > GetSize()) m_nCursor = 0;
    for (int i = m_nCursor; i < GetSize(); ++i) {
        CProtocolQuery* q = m_queries[static_cast<size_t>(i)];
        if (!q) continue;
        q->Lock();
        if (!Skipped(q, limitFlag, level) && q->IsDue()) {
            // The next search starts behind this query, so short intervals at the front cannot
            // starve the rest.
            m_nCursor = i + 1;
            return q;
        }
        q->Unlock();
    }
    // The end of a round: queries before the old cursor get their turn with the next call, even if
    // they are due already.
    m_nCursor = 0;
    return NextSilentProbe(limitFlag, level);
}

DWORD CProtocolQueryList::MsUntilDue() {
    const DWORD now = GetTickCount();
    const auto left = [now](DWORD since, DWORD span) {
        // With a start of 1000, a span of 500 and a present tick of 1200 this leaves 300. The
        // elapsed test comes first because the unsigned subtraction would wrap once the span is
        // over.
        return HasTimeElapsed(now, since, span) ? 0 : span - TickDiff(now, since);
    };
    DWORD soonest = INFINITE;
    for (CProtocolQuery* q : m_queries) {
        if (!q) continue;
        q->Lock();
        DWORD due = q->IsChanged() ? 0 : left(q->GetLastPollTick(), q->GetPollInterval());
        if (due > 0 && q->IsSlowed()) {
            // A probe needs both its own last poll and the last probe of its address to be old
            // enough, hence the later of the two; the slow interval may still come due sooner.
            DWORD probe = left(q->GetLastPollTick(), kSilentProbeInterval);
            if (auto last = m_lastProbe.find(q->GetAddress()); last != m_lastProbe.end())
                probe = std::max(probe, left(last->second, kSilentProbeInterval));
            due = std::min(due, probe);
        }
        q->Unlock();
        soonest = std::min(soonest, due);
        if (soonest == 0) break;
    }
    // INFINITE when the list holds no queries.
    return soonest;
}

CProtocolQuery* CProtocolQueryList::NextSilentProbe(BOOL limitFlag, LONG level) {
    const DWORD now = GetTickCount();
    for (CProtocolQuery* q : m_queries) {
        if (!q) continue;
        q->Lock();
        if (q->IsSlowed() && !Skipped(q, limitFlag, level) &&
            HasTimeElapsed(now, q->GetLastPollTick(), kSilentProbeInterval)) {
            auto [last, fresh] = m_lastProbe.try_emplace(q->GetAddress(), now);
            // An address gets one probe per interval, however many of its queries are slowed, so a
            // silent device costs few time-outs. ResumeAddress can bring back the others once it
            // answers.
            if (fresh || HasTimeElapsed(now, last->second, kSilentProbeInterval)) {
                last->second = now;
                return q;
            }
        }
        q->Unlock();
    }
    return nullptr;
}

void CProtocolQueryList::ResumeAddress(DWORD address) {
    for (CProtocolQuery* q : m_queries) {
        if (!q || q->GetAddress() != address) continue;
        q->Lock();
        q->ResumeAfterSilence();
        q->Unlock();
    }
}

// The slot is emptied and not erased, which keeps the indexes of the other queries and the cursor
// valid.
void CProtocolQueryList::DeleteQuery(CProtocolQuery*& query) {
    if (!query) return;
    for (CProtocolQuery*& slot : m_queries)
        if (slot == query) slot = nullptr;
    delete query;
    query = nullptr;
}

void CProtocolQueryList::DeleteAll() {
    for (CProtocolQuery* q : m_queries) delete q;
    m_queries.clear();
    m_nCursor = 0;
    // Without this, new queries at the same addresses could have their first probe held back by
    // old times.
    m_lastProbe.clear();
}
