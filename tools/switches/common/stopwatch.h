// CStopWatch: milliseconds since the last reset on the multimedia timer's 32-bit count. The
// switch tools find the end of a received frame by the pause it leaves on the line.
#pragma once

#include "platform/win/sync.h"

class CStopWatch {
public:
    CStopWatch() {
        TIMECAPS caps{};
        if (timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR) {
            minimumResolution_ = caps.wPeriodMin;
            maximumResolution_ = caps.wPeriodMax;
        }
        start_ = timeGetTime();
    }
    void Reset() { start_ = timeGetTime(); }
    // An unsigned 32-bit difference, so the counter's wrap every 2^32 ms is harmless.
    DWORD Elapsed() const { return timeGetTime() - start_; }
    DWORD MinimumResolution() const { return minimumResolution_; }
    DWORD MaximumResolution() const { return maximumResolution_; }

private:
    DWORD start_ = 0;
    DWORD minimumResolution_ = 0;
    DWORD maximumResolution_ = 0;
};
