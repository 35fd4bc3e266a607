// CCommStatistics: the outcome counts of a channel's logged queries over a window of queries,
// and their smoothed per-window values, read by clients by name.
#pragma once

#include "platform/com/com.h"
#include "platform/win/types.h"
#include "servers/framework/comm_log.h"

class CCommStatistics {
public:
    static constexpr int kValueCount = 12;
    static constexpr WORD kDefaultWindowSize = 1000;
    static const char* const kValueNames[kValueCount];

    explicit CCommStatistics(WORD windowSize = kDefaultWindowSize);

    void Count(const CCommLogRecord& record);
    // The window count, the six counts and the six smoothed values (not the window size).
    LONG CopyTo(CCommStatistics& target, LONG& count) const;
    // Failure flag: 0 with the value as VT_I4, 1 with error 0xC0041060 for an unknown name.
    LONG GetValue(LPCSTR name, VARIANT& value, LONG& error) const;
    LONG GetNames(LONG& count, VARIANT& names, VARIANT& types) const;

    WORD WindowCount() const { return m_windowCount; }
    WORD WindowSize() const { return m_windowSize; }

private:
    enum Kind { received, sent, checksumErrors, timeouts, undefinedErrors, exceptions, kinds };
    static DWORD Smooth(DWORD smoothed, WORD count);

    WORD m_windowCount = 0;
    WORD m_windowSize;
    WORD m_counts[kinds] = {};
    DWORD m_smoothed[kinds] = {};
};
