/*
 * Tallies logged exchanges by outcome and, each time a window of them fills, folds the tallies
 * into smoothed values and starts again from zero. Clients read both sets by name: "RealTime"
 * names give the running tallies of the open window, "Filtered" names the smoothed values, which
 * change only when a window closes.
 */
#include "servers/framework/comm_stats.h"

#include <cstring>

namespace {

// For each value by name: whether it is smoothed and which count it shows.
struct ValueSource {
    bool smoothed;
    int kind;
};

}  // namespace

const char* const CCommStatistics::kValueNames[kValueCount] = {
    "FilteredMessageReceiveCount", "FilteredMessageSentCount",    "FilteredTimeOutErrorCount",
    "FilteredChecksumErrorCount",  "FilteredUndefinedErrorCount", "FilteredExceptionCounter",
    "RealTimeMessagesReceived",    "RealTimeMessagesSent",        "RealTimeTimeOutErrors",
    "RealTimeChecksumErrors",      "RealTimeUndefinedErrors",     "RealTimeExceptionCounter",
};

CCommStatistics::CCommStatistics(WORD windowSize) : m_windowSize(windowSize) {}

// Averages the old value with the new count, rounding up: 10 and 5 give 8. A zero value takes the
// count whole. Rounding up would hold 1 at 1 through empty windows, so that case drops to 0
// explicitly.
DWORD CCommStatistics::Smooth(DWORD smoothed, WORD count) {
    if (smoothed == 0) return count;
    if (smoothed == 1 && count == 0) return 0;
    return (count + smoothed + 1) / 2;
}

// One record can raise several counts, but each by at most one, so no count exceeds m_windowCount.
void CCommStatistics::Count(const CCommLogRecord& record) {
    ++m_windowCount;
    if (!record.m_commError) ++m_counts[sent];
    if (!record.m_noResponseMark) ++m_counts[received];
    if (record.m_timeoutMark) ++m_counts[timeouts];
    if (record.m_checksumMark) ++m_counts[checksumErrors];
    if (record.m_undefinedErrorMark) ++m_counts[undefinedErrors];
    if (record.m_deviceErrorCode != 0) ++m_counts[exceptions];
    if (m_windowCount >= m_windowSize) {
        for (int k = 0; k < kinds; ++k) {
            m_smoothed[k] = Smooth(m_smoothed[k], m_counts[k]);
            m_counts[k] = 0;
        }
        m_windowCount = 0;
    }
}

// The target keeps its own window size; if that is already reached, its next Count closes the
// window.
LONG CCommStatistics::CopyTo(CCommStatistics& target, LONG& count) const {
    target.m_windowCount = m_windowCount;
    std::memcpy(target.m_counts, m_counts, sizeof m_counts);
    std::memcpy(target.m_smoothed, m_smoothed, sizeof m_smoothed);
    count = kValueCount;
    return 0;
}

LONG CCommStatistics::GetValue(LPCSTR name, VARIANT& value, LONG& error) const {
    // Must stay in the order of kValueNames, which lists timeouts before checksum errors, unlike
    // Kind.
    static constexpr ValueSource kSources[kValueCount] = {
        {true, received},         {true, sent},
        {true, timeouts},         {true, checksumErrors},
        {true, undefinedErrors},  {true, exceptions},
        {false, received},        {false, sent},
        {false, timeouts},        {false, checksumErrors},
        {false, undefinedErrors}, {false, exceptions},
    };
    error = 1;
    for (int i = 0; name && i < kValueCount; ++i) {
        if (std::strcmp(name, kValueNames[i]) != 0) continue;
        // The caller's old value is released only on a match; an unknown or null name leaves it
        // untouched.
        VariantClear(&value);
        error = 0;
        value.vt = VT_I4;
        const ValueSource& src = kSources[i];
        value.lVal = src.smoothed ? static_cast<LONG>(m_smoothed[src.kind]) : m_counts[src.kind];
        return 0;
    }
    error = kCommLogUnknownProperty;
    return 1;
}

LONG CCommStatistics::GetNames(LONG& count, VARIANT& names, VARIANT& types) const {
    static const VARTYPE kTypes[kValueCount] = {VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4,
                                                VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4};
    // Set even when building the arrays fails.
    count = kValueCount;
    return MakePropertyArrays(kValueNames, kTypes, kValueCount, names, types);
}
