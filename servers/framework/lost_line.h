// A channel's serial line that went away under an exchange (a cable or an adapter pulled, a
// pseudo-terminal closed): the poll thread closes it at once and opens it again after a pause,
// until it opens. A pseudo-terminal named by its number is opened again only while the number
// still leads to the terminal the channel opened: once that terminal is gone a new one of
// another program may get the number. Owned by the poll thread; Lose may come from any thread.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "platform/serial/port.h"
#include "platform/win/types.h"

class CLostLine {
public:
    static constexpr DWORD kReopenPause = 10000;

    CLostLine();

    // The line at path opened (a start, or a reopen): its terminal is the one to come back to.
    void Opened(const std::string& path);
    // The line failed with a sign that its device is gone; TakeLoss answers true once.
    void Lose() { m_bLost = true; }
    bool TakeLoss() { return m_bLost.exchange(false); }
    // True once the pause since the loss (or the last failed reopen) has passed and path may be
    // opened again. *gone tells, when the terminal it opened is not at path any more.
    bool ReopenDue(const std::string& path, bool* gone) const;
    // The channel closed the lost line, or a reopen failed: the next try waits a pause.
    void PauseFromNow();

    void SetPause(DWORD ms) { m_dwPause = ms; }
    DWORD Pause() const { return m_dwPause.load(); }

private:
    std::atomic<bool> m_bLost{false};
    std::atomic<DWORD> m_dwPause;
    DWORD m_dwSince = 0;
    std::optional<hv::serial::PtyNode> m_pinned;
    bool m_bPtyOnly = false;
};
