// Protocol queries: CProtocolQuery is one request telegram a channel sends to one device again
// and again, with the items its answer carries, the statuses of its last transaction, its
// retry counters and the poll timing that slows down devices that stopped answering.
// CProtocolQueryList holds a channel's queries and picks the one the poll loop sends next.
#pragma once

#include <map>
#include <vector>

#include "platform/com/com.h"
#include "platform/win/types.h"
#include "servers/common/app_utils.h"
#include "servers/framework/comm_log.h"

class CDevDef;

// Query statuses.
inline constexpr LONG QUERY_STATUS_ANSWERED = 0;
inline constexpr LONG QUERY_STATUS_BUSY = 5;
inline constexpr LONG QUERY_STATUS_BUSY2 = 6;
inline constexpr LONG QUERY_STATUS_NO_ANSWER = 137;
inline constexpr LONG QUERY_STATUS_NOT_ANSWERED = 138;

// Bytes of a value of VARIANT type vt and register data type dataType; 0 when unknown.
LONG VarTypeSize(VARTYPE vt, LONG dataType);

class CProtocolQuery : public CLockHelper {
public:
    static constexpr DWORD kBufferSize = 512;
    static constexpr DWORD kDefaultBusyWait = 59000;
    static constexpr DWORD kDefaultSlowInterval = 30000;

    CProtocolQuery();
    // Releases every item it holds.
    virtual ~CProtocolQuery();
    CProtocolQuery(const CProtocolQuery&) = delete;
    CProtocolQuery& operator=(const CProtocolQuery&) = delete;

    virtual BOOL Reset();
    virtual BOOL IsValid() { return TRUE; }
    // Builds the request from the items and clears the changed flag.
    virtual BOOL BuildRequest() = 0;
    virtual LONG GetFunctionCode() = 0;
    // After a failed transaction: true when it is to be sent again.
    virtual BOOL EvaluateStatus();
    virtual DWORD GetQueryLength() { return m_dwRequestLength; }
    virtual const BYTE* GetRequestData() { return m_request; }
    virtual BOOL IsFailedStatus() { return m_nDeviceStatus >= 1 && m_nDeviceStatus <= 85; }

    // ---- items in slots ----
    void AddItem(DWORD value, WORD slot, CDevDef* item);
    // Releases the item and clears the caller's pointer when one is given.
    void RemoveItem(WORD slot, CDevDef** item);
    void SetItemsStatus(WORD quality);
    void SetQueryChanged();
    CDevDef* GetItem(WORD slot) const;
    BOOL GetItemValue(WORD slot, DWORD& value) const;
    const std::map<WORD, CDevDef*>& Items() const { return m_items; }
    size_t GetItemCount() const { return m_items.size(); }

    // ---- status ----
    LONG GetStatus(BOOL device) const { return device ? m_nDeviceStatus : m_nCommStatus; }
    LONG SetStatus(LONG code) { return m_nDeviceStatus = code; }
    void SetCommStatus(LONG code, BOOL alsoDevice);
    void SetTransferResult(LONG commStatus, DWORD transferValue, DWORD sendTick);
    void SetResult(LONG deviceStatus, DWORD bytesReceived, DWORD tick);
    void SetTransportResult(LONG code) { m_nTransportResult = code; }
    LONG GetTransportResult() const { return m_nTransportResult; }
    void SetBuildState(LONG state);
    LONG GetBuildState() const { return m_nBuildState; }
    BOOL IsBuilt() const { return m_nBuildState == 0 || m_nBuildState == 138; }
    void SetMaxTries(LONG n) { m_nMaxTries = n; }
    LONG GetMaxTries() const { return m_nMaxTries; }
    LONG GetTryCount() const { return m_nTryCount; }
    void ResetCount(BOOL force);
    void SetBusyWait(DWORD ms) { m_dwBusyWait = ms; }

    // ---- timing ----
    void SetPollInterval(DWORD ms);
    void SetSlowPolling(DWORD ms, BOOL enabled);
    BOOL IsDue() const;
    BOOL IsDueScaled(DWORD factor) const;
    void NoteNoAnswer(LONG level, BOOL count);
    void RestoreInterval(LONG level);
    // The device answers again: a query slowed by its silence, or whose last exchange went
    // unanswered, is due now at its normal rate.
    void ResumeAfterSilence();
    // Polled at the slow interval because its device stopped answering.
    BOOL IsSlowed() const { return m_dwCurrentInterval != m_dwNormalInterval; }
    void EnableBusyRetry();
    BOOL BusyRetryPending() const { return m_bBusyRetry && m_nBusyRetries != 0; }
    BOOL BusyLimitExceeded() const { return m_bBusyRetry && m_nBusyRetries > m_nBusyRetryLimit; }
    BOOL NextBusyRetry();
    void SetBusyRetryLimit(LONG n) { m_nBusyRetryLimit = n; }
    LONG IntervalDifference(DWORD ms) const { return LONG(m_dwNormalInterval) - LONG(ms); }

    // ---- accessors ----
    DWORD GetAddress() const { return m_dwAddress; }
    void SetAddress(DWORD address) { m_dwAddress = address; }
    WORD GetDeviceType() const { return m_wDeviceType; }
    void SetDeviceType(WORD type) { m_wDeviceType = type; }
    DWORD GetBytesReceived() const { return m_dwBytesReceived; }
    DWORD GetExpectedLength() const { return m_dwExpectedLength; }
    BYTE* GetResponseData() { return m_response; }
    DWORD GetPollInterval() const { return m_dwCurrentInterval; }
    DWORD GetNormalInterval() const { return m_dwNormalInterval; }
    BOOL IsChanged() const { return m_bChanged; }
    LONG GetExtraValue() const { return m_nExtraValue; }
    LONG GetNoAnswerCount() const { return m_nNoAnswers; }
    DWORD GetLastPollTick() const { return m_dwLastPollTick; }
    DWORD GetLastSuccessTick() const { return m_dwLastSuccessTick; }
    const FILETIME& GetResultTime() const { return m_ftResult; }
    CCommLogRecord& GetLogRecord() { return m_logRecord; }

    // ---- value conversions ----
    static LONG PackedTextLength(LONG bytes);
    static HRESULT DecodeText(const BYTE* source, VARIANT& value, LONG dataType, BOOL swap);
    static HRESULT DecodePackedText(const BYTE* source, LONG bytes, VARIANT& value, BOOL swap);
    // Returns the bytes written (0 for an unknown data type or a value without text).
    static LONG EncodeText(BYTE* destination, VARIANT& value, LONG dataType, BOOL swap);
    static LONG EncodePackedText(BYTE* destination, LONG bytes, VARIANT& value, BOOL swap);

    // Fills the query's log record from its last transaction (for CChannel::LogQuery).
    void FillLogRecord();

protected:
    BOOL m_bResetRetriesAlways = TRUE;
    CCommLogRecord m_logRecord;
    LONG m_nPriorityLevel = 0;
    DWORD m_dwAddress = 0;
    WORD m_wDeviceType = 0;
    LONG m_nCommStatus = QUERY_STATUS_NOT_ANSWERED;
    LONG m_nDeviceStatus = QUERY_STATUS_NOT_ANSWERED;
    LONG m_nBuildState = QUERY_STATUS_NOT_ANSWERED;
    DWORD m_dwBytesReceived = 0;
    DWORD m_dwTransferValue = 0;
    DWORD m_dwBusyWait = kDefaultBusyWait;
    DWORD m_dwBusyStart = 0;
    FILETIME m_ftResult{};
    CLogDateTime m_dtResult;
    SYSTEMTIME m_stResult{};
    DWORD m_dwLastPollTick = 0;
    DWORD m_dwSendTick = 0;
    DWORD m_dwPrevSuccessTick = 0;
    DWORD m_dwLastSuccessTick = 0;
    LONG m_nExtraValue = 0;
    DWORD m_dwRequestLength = 0;
    DWORD m_dwExpectedLength = 0;
    LONG m_nMaxTries = 3;
    LONG m_nTryCount = 0;
    BOOL m_bChanged = FALSE;
    BYTE m_request[kBufferSize] = {};
    BYTE m_response[kBufferSize] = {};
    DWORD m_dwCurrentInterval = 0;
    DWORD m_dwNormalInterval = 0;
    DWORD m_dwSlowInterval = kDefaultSlowInterval;
    BOOL m_bSlowPolling = TRUE;
    LONG m_nNoAnswers = 0;
    LONG m_nNoAnswersBeforeSlowing = 3;
    std::map<WORD, DWORD> m_itemValues;
    LONG m_nBusyRetries = 0;
    LONG m_nBusyRetryLimit = 25;
    BOOL m_bBusyRetry = FALSE;
    std::map<WORD, CDevDef*> m_items;  // one reference each
    LONG m_nTransportResult = 0;

private:
    void TakeResultTime();
};

class CProtocolQueryList {
public:
    CProtocolQueryList() = default;
    ~CProtocolQueryList() { DeleteAll(); }
    CProtocolQueryList(const CProtocolQueryList&) = delete;
    CProtocolQueryList& operator=(const CProtocolQueryList&) = delete;

    // The list owns the query from then on. Returns its slot.
    int AddToFreeSlot(CProtocolQuery* query);
    // While nothing else is due, one query of a device that went silent is tried this often,
    // so that its items come back within seconds of its first answer, not after the slow
    // interval; the probes take only line time nothing else wanted.
    static constexpr DWORD kSilentProbeInterval = 5000;

    // The next query to send, locked (the caller unlocks it); none when nothing is due.
    // With limitFlag set, queries whose current interval is above level are skipped.
    CProtocolQuery* GetNextQuery(BOOL limitFlag, LONG level);
    // Milliseconds until GetNextQuery(FALSE, 0) finds a query (0: now); INFINITE for none.
    DWORD MsUntilDue();
    // The device at address answered again: its queries slowed or failed by its silence are
    // due now. Locks each query in turn; the caller holds none of them.
    void ResumeAddress(DWORD address);
    void DeleteQuery(CProtocolQuery*& query);
    void DeleteAll();

    int GetSize() const { return static_cast<int>(m_queries.size()); }
    CProtocolQuery* GetAt(int i) const {
        return i >= 0 && i < GetSize() ? m_queries[static_cast<size_t>(i)] : nullptr;
    }
    int GetCursor() const { return m_nCursor; }

private:
    bool Skipped(const CProtocolQuery* q, BOOL limitFlag, LONG level) const;
    CProtocolQuery* NextSilentProbe(BOOL limitFlag, LONG level);

    // Used by the poll thread only, as the list itself.
    std::vector<CProtocolQuery*> m_queries;  // empty slots are null
    int m_nCursor = 0;
    std::map<DWORD, DWORD> m_lastProbe;  // device address -> tick of its last probe
};
