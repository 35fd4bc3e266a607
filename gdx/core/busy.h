// Busy sections 0 to 5: flags that mark which long device operation is under way, so that
// other code can refuse to start what would interfere. They count, so an operation that
// enters a section its caller already holds leaves it busy for the caller when it exits.
// Not locks: nothing waits on them. UI thread only.
#pragma once

#include <cstdint>
#include <string>

namespace gdx {

enum BusySection : std::int32_t {
    bsConnect = 0,
    bsDisconnect = 1,
    bsRemove = 2,
    bsMeasureAndLearn = 3,
    bsMinThreshold = 4,
    bsEchoStore = 5
};

// An index outside 0 to 5 changes nothing and is reported: silently by the first two, with
// the error box by gfb_IsSectionBusy, which then answers false.
void gs_EnterCriticalSection(const std::int32_t& index);
void gs_ExitCriticalSection(const std::int32_t& index);
bool gfb_IsSectionBusy(const std::int32_t& index);
// True while any section is busy.
bool gfb_IsAnySectionBusy();

// What keeps the program busy, as words for a sentence: the long operation whose progress the
// main window shows (`progressOperation`, when given) or the busy section's operation; empty
// while nothing is busy.
std::string gfs_BusyWords(const std::string* progressOperation);
// The busy test of a command the user started: true while a section is busy or
// `progressOperation` is given (the long operation whose progress the main window shows), after
// a box that says `caption` does not start now, what the program is busy with and what to do.
bool gfb_RefusedWhileBusy(const std::string& caption,
                          const std::string* progressOperation = nullptr);

// Enters a section for the life of the object, so every exit path leaves it.
class BusyScope {
public:
    explicit BusyScope(std::int32_t index) : m_index(index) { gs_EnterCriticalSection(m_index); }
    ~BusyScope() { gs_ExitCriticalSection(m_index); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    std::int32_t m_index;
};

}  // namespace gdx
