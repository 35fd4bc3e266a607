// CChannelRealtimeLog: the communication log a client watches as it happens. It filters and
// formats like the file log and hands each full batch of lines, as one communication event
// ("OnCommEvent": event count, SAFEARRAY of BSTR lines), to the event sink it is attached to.
//
// The sink only queues: the log runs on the channel's poll thread under the channel's log lock,
// so handing over must never wait for a client. CCommEventQueue is such a sink; the thread
// that delivers to the client takes the events out of it and calls the client without holding
// any lock of the log or the queue.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/com/comptr.h"
#include "servers/framework/comm_log.h"

// Where a real-time log's events go.
class CCommEventSink {
public:
    virtual ~CCommEventSink() = default;
    // Takes one event: eventCount lines in events (VT_ARRAY | VT_BSTR, lower bound 0, oldest
    // first), whose ownership passes to the sink on success. False when the event could not be
    // taken: it is then lost and events is left to the caller. lock tells whether the sink's
    // own lock is to be taken (every caller passes it set). Must not call out of the process.
    virtual bool PostCommEvent(LONG eventCount, VARIANT& events, BOOL lock) = 0;
};

// One communication event waiting for delivery.
struct CCommEvent {
    LONG eventCount = 0;
    hv::Variant events;
};

// A thread-safe queue of communication events with a bound: once maxEvents wait, further
// events are refused (and counted as dropped) until the delivering side catches up, so a client
// that does not keep up cannot make the server grow without end.
class CCommEventQueue : public CCommEventSink {
public:
    static constexpr size_t kDefaultMaxEvents = 1000;

    explicit CCommEventQueue(size_t maxEvents = kDefaultMaxEvents) : m_maxEvents(maxEvents) {}

    bool PostCommEvent(LONG eventCount, VARIANT& events, BOOL lock) override;
    // Every waiting event, oldest first; the queue is empty afterwards.
    std::deque<CCommEvent> TakeAll();
    // Waits up to timeoutMs for at least one event; false when none came.
    bool WaitForEvent(DWORD timeoutMs);
    size_t Pending() const;
    ULONGLONG Dropped() const;

private:
    mutable std::mutex m_lock;  // guards the fields below
    std::condition_variable m_arrived;
    std::deque<CCommEvent> m_events;
    size_t m_maxEvents;
    ULONGLONG m_dropped = 0;
};

class CChannelRealtimeLog : public CChannelLog {
public:
    // Real-time logs buffer the lines of one query and show the time of day by default.
    static constexpr WORD kDefaultRealtimeBufferLimit = 2;

    CChannelRealtimeLog();

    SHORT Start() override;
    // Lines that wait stay in the buffer.
    SHORT Stop() override;
    LONG GetProperties(LONG& count, VARIANT& names, VARIANT& types) override;
    LONG GetProperty(LPCSTR name, VARIANT& value, LONG& error) override;
    LONG SetProperty(LPCSTR name, const VARIANT& value, LONG& error) override;
    // Hands the waiting lines to the sink as one event; the line count is 0 afterwards whether
    // or not the sink took them.
    void Flush(BOOL lock) override;

    // Stores the sink (not owned; it must outlive the attachment) and the slot, and starts.
    void Attach(CCommEventSink* sink, LONG index);
    // Forgets the sink and stops; later flushes do nothing.
    void Detach();
    LONG GetIndex() const { return m_index; }
    void SetIndex(LONG index) { m_index = index; }

private:
    CCommEventSink* m_sink = nullptr;
    LONG m_index = 0;
};
