// CEnrafGPUQuery: the GPU record request that gets a gauge's attention in GPU form before its
// protocol is switched, and the judgement of the gauge's echo.
#pragma once

#include "platform/win/types.h"
#include "servers/framework/query.h"

// Framing characters of a GPU telegram.
inline constexpr BYTE kGpuStx = 0x02;
inline constexpr BYTE kGpuEtx = 0x03;
inline constexpr BYTE kGpuAck = 0x06;
inline constexpr BYTE kGpuRecordCommand = '=';

// Statuses of the GPU evaluation beyond the framework's shared ones.
enum : LONG {
    kGpuStatusShortFrame = 2,
    kGpuStatusAcknowledge = 5,
    kGpuStatusTooMany = 132,
    kGpuStatusTimeout = 133,
    kGpuStatusBlockCheck = 134,
    kGpuStatusNoEcho = 135,
    kGpuStatusNoEtx = 136,
    kGpuStatusNoFrame = 139,
    kGpuStatusFatal = 143,
};

class CEnrafGPUQuery : public CProtocolQuery {
public:
    CEnrafGPUQuery() = default;

    // The request is complete from InitRecordRequest; only the changed mark goes.
    BOOL BuildRequest() override;
    LONG GetFunctionCode() override { return static_cast<signed char>(m_cCommand); }

    // The record request to a gauge: address -1 sends no address digits; with the unit flag
    // the unit digit goes in front. Returns 1.
    BOOL InitRecordRequest(LONG unit, BOOL withUnit, LONG address);
    // Judges the bytes read against the expected length; stores and returns the status.
    LONG CheckReply(LONG transportStatus, WORD* quality);
    // The full judgement: frame, block check and echo; the repeat flag is left to the
    // framework's repeat rule on failure.
    void Evaluate(WORD* quality, LONG transportStatus, BOOL* repeat);
    // The block check character of a frame of length bytes (STX first, BCC last).
    static BYTE BlockCheck(const BYTE* bytes, DWORD length);

    char GetCommand() const { return m_cCommand; }

private:
    char m_cCommand = 0;
};
