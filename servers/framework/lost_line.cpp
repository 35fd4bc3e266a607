/*
 * Paces the attempts to reopen a lost line and ties a pseudo-terminal path to the node found there
 * at opening.
 */
#include "servers/framework/lost_line.h"

#include "platform/win/sync.h"
#include "servers/common/app_utils.h"
#include "servers/common/test_bounds.h"

CLostLine::CLostLine()
    : m_dwPause(hv::ShortenedForTests("HV_TEST_REOPEN_PAUSE_MS", kReopenPause)) {}

void CLostLine::Opened(const std::string& path) {
    m_pinned = hv::serial::PtyNodeAt(path);
    m_bPtyOnly = m_pinned.has_value() || hv::serial::IsPtyFolderPath(path);
}

bool CLostLine::ReopenDue(const std::string& path, bool* gone) const {
    // A node that vanished or changed since Opened blocks reopening even after the pause; other
    // paths wait only for the time.
    const bool elsewhere = m_bPtyOnly && hv::serial::PtyNodeAt(path) != m_pinned;
    if (gone) *gone = elsewhere;
    return !elsewhere && HasTimeElapsed(GetTickCount(), m_dwSince, m_dwPause);
}

void CLostLine::PauseFromNow() {
    m_dwSince = GetTickCount();
}
