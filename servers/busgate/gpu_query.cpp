/*
 * Builds a GPU record request and accepts only a reply that repeats it byte for byte.
 * InitRecordRequest must run first, as it sets both the frame and the length the reply is measured
 * against. CheckReply judges the length and framing, Evaluate adds the block check and the echo
 * comparison, and both store their verdict through SetStatus.
 */
#include "servers/busgate/gpu_query.h"

#include <cstdio>
#include <cstring>

#include "platform/opcda/opcda.h"

BOOL CEnrafGPUQuery::BuildRequest() {
    m_bChanged = FALSE;
    return TRUE;
}

BYTE CEnrafGPUQuery::BlockCheck(const BYTE* bytes, DWORD length) {
    // Covers everything after STX up to and including ETX: the BCC itself is left out.
    BYTE bcc = 0xFF;
    // For the frame STX, ETX, BCC only ETX counts: 0xFF ^ 0x03 = 0xFC, and the 7-bit mask gives
    // 0x7C.
    for (DWORD i = 1; bytes && i + 1 < length; ++i) bcc ^= bytes[i];
    return static_cast<BYTE>(bcc & 0x7F);
}

BOOL CEnrafGPUQuery::InitRecordRequest(LONG unit, BOOL withUnit, LONG address) {
    Reset();
    m_dwAddress = static_cast<DWORD>(address);
    m_cCommand = static_cast<char>(kGpuRecordCommand);
    m_nTryCount = 0;

    // The digits are cut to their field widths so that an out-of-range number cannot grow
    // the frame.
    char field[8] = {};
    // The second modulo brings negative numbers into range: unit -3 gives 7, and address 123 gives
    // 23.
    const int u = static_cast<int>(((unit % 10) + 10) % 10);
    const int a = static_cast<int>(((address % 100) + 100) % 100);
    if (withUnit) {
        if (address == -1)
            std::snprintf(field, sizeof field, "%01d", u);
        else
            std::snprintf(field, sizeof field, "%01d%02d", u, a);
    } else if (address != -1) {
        std::snprintf(field, sizeof field, "%02d", a);
    }

    std::memset(m_request, 0, sizeof m_request);
    DWORD n = 0;
    m_request[n++] = kGpuStx;
    for (const char* p = field; *p; ++p) m_request[n++] = static_cast<BYTE>(*p);
    m_request[n++] = kGpuRecordCommand;
    m_request[n++] = kGpuRecordCommand;
    for (int i = 0; i < 4; ++i) m_request[n++] = '?';
    m_request[n++] = kGpuEtx;
    // At this point n is the block check's own index, so n + 1 is the full frame length BlockCheck
    // expects. Unit 1 with address 5 sends the digits 105 and makes a frame of 12 bytes.
    m_request[n] = BlockCheck(m_request, n + 1);
    ++n;
    // An echo is as long as the request, so one length serves both.
    m_dwRequestLength = m_dwExpectedLength = n;
    SetQueryChanged();
    return TRUE;
}

LONG CEnrafGPUQuery::CheckReply(LONG transportStatus, WORD* quality) {
    WORD q = OPC_QUALITY_BAD;
    if (!quality) quality = &q;
    const DWORD n = m_dwBytesReceived;
    const DWORD e = m_dwExpectedLength;
    LONG status;
    if (transportStatus == kGpuStatusFatal) {
        *quality = OPC_QUALITY_CONFIG_ERROR;
        status = kGpuStatusFatal;
    } else if (n == 0) {
        *quality = OPC_QUALITY_COMM_FAILURE;
        status = kGpuStatusTimeout;
    } else if (n > e || n > kBufferSize) {
        *quality = OPC_QUALITY_COMM_FAILURE;
        status = kGpuStatusTooMany;
    } else if (n == e) {
        // Quality is left as the caller set it; only failures overwrite it.
        status = 0;
    } else {
        *quality = OPC_QUALITY_COMM_FAILURE;
        // At least one byte has arrived here, so the first can be read. ETX in the next-to-last
        // place makes a short but closed frame.
        if (m_response[0] == kGpuStx)
            status =
                n >= 2 && m_response[n - 2] == kGpuEtx ? kGpuStatusShortFrame : kGpuStatusNoEtx;
        else if (m_response[0] == kGpuAck || m_response[0] == 0)
            status = kGpuStatusAcknowledge;
        else
            status = kGpuStatusNoFrame;
    }
    return SetStatus(status);
}

void CEnrafGPUQuery::Evaluate(WORD* quality, LONG transportStatus, BOOL* repeat) {
    WORD q = OPC_QUALITY_BAD;
    BOOL r = FALSE;
    if (!quality) quality = &q;
    if (!repeat) repeat = &r;
    LONG status = CheckReply(transportStatus, quality);
    const DWORD e = m_dwExpectedLength;
    if (status == 0 && e >= 1) {
        // Tested before the echo, so a damaged reply is told apart from an intact one with other
        // content.
        if (BlockCheck(m_response, e) != m_response[e - 1]) {
            *quality = OPC_QUALITY_COMM_FAILURE;
            status = kGpuStatusBlockCheck;
        } else if (std::memcmp(m_response, m_request, e - 1) != 0) {
            *quality = OPC_QUALITY_COMM_FAILURE;
            status = kGpuStatusNoEcho;
        }
    }
    SetStatus(status);
    if (status == 0) {
        *repeat = FALSE;
        m_nTryCount = 0;
        return;
    }
    // On entry the flag says whether the caller wants repeats: if so, EvaluateStatus decides,
    // otherwise the try count starts afresh.
    if (*repeat)
        *repeat = EvaluateStatus();
    else
        m_nTryCount = 0;
}
