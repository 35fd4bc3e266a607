// Records and helpers shared by the communication log tests.
#pragma once

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/win/time.h"
#include "servers/framework/comm_log.h"

namespace hv::testing {

// An answered exchange with the given telegrams, sent at 2024-03-01 10:15:02.417, answered 120
// ticks later.
inline CCommLogRecord MakeRecord(std::initializer_list<BYTE> request,
                                 std::initializer_list<BYTE> response, LONG deviceStatus = 0) {
    // Both telegrams must fit the record's buffers, as they are copied whole.
    CCommLogRecord r;
    std::copy(request.begin(), request.end(), r.m_requestBuffer);
    std::copy(response.begin(), response.end(), r.m_responseBuffer);
    r.m_requestLength = static_cast<DWORD>(request.size());
    r.m_responseLength = static_cast<DWORD>(response.size());
    r.m_commStatus = 0;
    r.m_deviceStatus = deviceStatus;
    // The marks follow from deviceStatus alone: time-out and checksum need an exact match, while
    // no-response covers its code and everything above it.
    if (deviceStatus == kDeviceStatusTimeout) r.m_timeoutMark = TRUE;
    if (deviceStatus == kDeviceStatusChecksum) r.m_checksumMark = TRUE;
    if (deviceStatus >= kDeviceStatusNoResponseFrom) r.m_noResponseMark = TRUE;
    SYSTEMTIME st{};
    st.wYear = 2024;
    st.wMonth = 3;
    st.wDay = 1;
    st.wHour = 10;
    st.wMinute = 15;
    st.wSecond = 2;
    SystemTimeToVariantTime(&st, &r.m_timeStamp.m_dt);
    r.m_timeStamp.m_status = CLogDateTime::valid;
    // Set only after the conversion, so m_timeStamp stands at the whole second and m_systemTime
    // alone carries the 417 milliseconds.
    st.wMilliseconds = 417;
    r.m_systemTime = st;
    r.m_sendTick = 5000;
    r.m_endTick = 5120;
    return r;
}

// A record whose request is `size` bytes of a Modbus-like read.
inline CCommLogRecord MakeSizedRecord(size_t size) {
    CCommLogRecord r = MakeRecord({0x02, 0x03}, {0x02, 0x03});
    // The two telegrams differ at each position: size 3 gives a request of 1, 2, 3 and a response
    // of 2, 3, 4, which replace the start bytes from MakeRecord. The cast wraps, so request byte
    // 255 is 0.
    for (size_t i = 0; i < size && i < CCommLogRecord::kBufferSize; ++i) {
        r.m_requestBuffer[i] = static_cast<BYTE>(i + 1);
        r.m_responseBuffer[i] = static_cast<BYTE>(i + 2);
    }
    r.m_requestLength = r.m_responseLength = static_cast<DWORD>(size);
    return r;
}

}  // namespace hv::testing
