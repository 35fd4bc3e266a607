/*
 * Packs the waiting lines of a channel's communication log into one string array and passes it to
 * another thread through a bounded queue. Flush builds the array and posts it to the attached
 * sink; the queue here is such a sink, its events and drop count guarded by one mutex. The
 * delivering side sleeps in WaitForEvent and then empties the queue with TakeAll. Lines reach a
 * sink only between Attach and Detach, while the log is running.
 */
#include "servers/framework/realtime_log.h"

#include <algorithm>
#include <chrono>

// ---- CCommEventQueue ----

bool CCommEventQueue::PostCommEvent(LONG eventCount, VARIANT& events, BOOL /*lock*/) {
    // The queue's lock is always taken: it is the only thing that makes it safe to share.
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The refusal comes before Attach touches events, so the array still belongs to the
        // caller, which has to clear it as Flush does.
        if (m_events.size() >= m_maxEvents) {
            ++m_dropped;
            return false;
        }
        CCommEvent ev;
        ev.eventCount = eventCount;
        ev.events.Attach(&events);
        m_events.push_back(std::move(ev));
    }
    // Notified after the lock is released, so a woken waiter does not run straight into a held
    // mutex.
    m_arrived.notify_all();
    return true;
}

std::deque<CCommEvent> CCommEventQueue::TakeAll() {
    std::deque<CCommEvent> out;
    std::lock_guard<std::mutex> guard(m_lock);
    // Swapping keeps the lock for a moment only, however many events wait; the caller works on its
    // own deque.
    out.swap(m_events);
    return out;
}

bool CCommEventQueue::WaitForEvent(DWORD timeoutMs) {
    std::unique_lock<std::mutex> guard(m_lock);
    // The predicate covers spurious wake-ups and events posted before the wait began; a time-out
    // of 0 just polls.
    return m_arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                              [&] { return !m_events.empty(); });
}

size_t CCommEventQueue::Pending() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_events.size();
}

ULONGLONG CCommEventQueue::Dropped() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_dropped;
}

// ---- CChannelRealtimeLog ----

CChannelRealtimeLog::CChannelRealtimeLog() {
    SetTimeFormat(timeOfDay);
    SetBufferLimit(kDefaultRealtimeBufferLimit);
}

SHORT CChannelRealtimeLog::Start() {
    m_state = running;
    return m_state;
}

SHORT CChannelRealtimeLog::Stop() {
    m_state = stopped;
    return m_state;
}

void CChannelRealtimeLog::Attach(CCommEventSink* sink, LONG index) {
    m_sink = sink;
    m_index = index;
    Start();
}

void CChannelRealtimeLog::Detach() {
    Stop();
    m_sink = nullptr;
}

LONG CChannelRealtimeLog::GetProperties(LONG& count, VARIANT& names, VARIANT& types) {
    count = kCommonPropertyCount;
    VariantClear(&names);
    VariantClear(&types);
    return MakePropertyArrays(kCommonPropertyNames, kCommonPropertyTypes, kCommonPropertyCount,
                              names, types);
}

LONG CChannelRealtimeLog::GetProperty(LPCSTR name, VARIANT& value, LONG& error) {
    error = kCommLogBadValue;
    const int index = FindProperty(name, kCommonPropertyNames, kCommonPropertyCount);
    if (index < 0) {
        error = kCommLogUnknownProperty;
        return 1;
    }
    error = 0;
    return GetCommonProperty(index, value);
}

LONG CChannelRealtimeLog::SetProperty(LPCSTR name, const VARIANT& value, LONG& error) {
    // Preset for the case that SetCommonProperty rejects the value; only full success sets it to
    // 0.
    error = kCommLogBadValue;
    const int index = FindProperty(name, kCommonPropertyNames, kCommonPropertyCount);
    if (index < 0) {
        error = kCommLogUnknownProperty;
        return 1;
    }
    if (SetCommonProperty(index, value) != 0) return 1;
    error = 0;
    return 0;
}

void CChannelRealtimeLog::Flush(BOOL lock) {
    // Returning before the count is reset keeps the waiting lines while the log is stopped.
    if (m_state != running || m_lineCount == 0) return;
    const WORD count = static_cast<WORD>(std::min<size_t>(m_lineCount, m_lines.size()));
    m_lineCount = 0;
    if (!m_sink) return;

    hv::Variant events;
    if (CreateArray(*events.Get(), count, VT_BSTR) != 0) return;
    for (LONG i = 0; i < count; ++i) {
        hv::Bstr line{std::string_view(m_lines[static_cast<size_t>(i)])};
        if (FAILED(hv::SafeArray::SetElement(events->parray, i, line))) return;
    }
    VARIANT raw;
    VariantInit(&raw);
    events.Detach(&raw);
    // A refused event leaves the array with this method, so it is freed here.
    if (!m_sink->PostCommEvent(count, raw, lock)) VariantClear(&raw);
}
