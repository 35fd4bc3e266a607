/*
 * Lets threads wait, up to a bound, for a state that another thread is making. An atomic flag
 * answers without a lock while the gate is open; otherwise the mutex and the condition variable
 * decide.
 */
#include "servers/framework/start_gate.h"

#include <chrono>

void CStartGate::Close() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bMaking = true;
    m_maker = std::this_thread::get_id();
    m_bOpen.store(false);
}

void CStartGate::Open() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bMaking = false;
        m_maker = {};
        // Release: a thread that finds the gate open sees all that was made behind it.
        if (!m_bOverrun) m_bOpen.store(true, std::memory_order_release);
    }
    m_changed.notify_all();
}

bool CStartGate::Await(DWORD bound, bool* overran) const {
    if (overran) *overran = false;
    if (m_bOpen.load(std::memory_order_acquire)) return true;
    std::unique_lock<std::mutex> lock(m_lock);
    // The maker may ask for its own unfinished state; waiting here would block it on itself until
    // the bound ran out.
    if (m_bMaking && m_maker == std::this_thread::get_id()) return true;
    if (m_bOverrun) return false;
    if (m_changed.wait_for(lock, std::chrono::milliseconds(bound),
                           [this] { return !m_bMaking || m_bOverrun; }))
        return !m_bOverrun;
    // Open leaves m_bOpen false once this is set, so later calls still come to the check above and
    // fail at once.
    m_bOverrun = true;
    if (overran) *overran = true;
    return false;
}

bool CStartGate::AwaitMakerEnd(DWORD bound) const {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_bMaking || m_maker == std::this_thread::get_id()) return true;
    return m_changed.wait_for(lock, std::chrono::milliseconds(bound),
                              [this] { return !m_bMaking; });
}
