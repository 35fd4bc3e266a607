#include "servers/loopgate/hart_query.h"

#include <algorithm>
#include <cstring>

#include "platform/win/sync.h"
#include "servers/common/reg_types_map.h"
#include "servers/framework/items.h"

namespace {
const CHartQueryEnv& DefaultEnv() {
    static const CHartQueryEnv env;
    return env;
}
}  // namespace

CHartQuery::CHartQuery(WORD revision, const CHartQueryEnv* env)
    : m_pEnv(env ? env : &DefaultEnv()), m_wHartRevision(revision) {
    std::fill(m_wSlots, m_wSlots + 8, kHartUnusedSlot);
    std::memset(m_request, 0xFF, kHartPreambleArea);
    m_logRecord.m_pRequest = m_request + kHartPreambleArea;
}

bool CHartQuery::DeviceTypeKnown() const {
    return Env().deviceTypeKnown && Env().deviceTypeKnown(m_wDeviceType);
}

bool CHartQuery::SameDevice(const CDevDef* item) const {
    return item && item->GetDeviceAddress() == m_dwAddress &&
           item->GetDeviceType() == m_wDeviceType;
}

BOOL CHartQuery::BuildRequest() {
    SetChecksum();
    m_bChanged = FALSE;
    return TRUE;
}

BOOL CHartQuery::EvaluateStatus() {
    const bool waited = HasTimeElapsed(GetTickCount(), m_dwBusyStart, m_dwBusyWait);
    if (m_nDeviceStatus == kHartStatusDelayed) {
        ResetCount(TRUE);
        if (waited) {
            // A device that keeps delaying goes to the slow interval at once.
            NoteNoAnswer(1, FALSE);
            return FALSE;
        }
        return TRUE;
    }
    if (m_nDeviceStatus == kHartStatusBusy) {
        ResetCount(TRUE);
        return waited ? FALSE : TRUE;
    }
    return CProtocolQuery::EvaluateStatus();
}

void CHartQuery::SetPreambleCount(LONG count) {
    m_nPreambles = std::clamp<LONG>(count, 0, kHartMaxPreambles);
}

void CHartQuery::StoreIdentity(LONG functionCode, DWORD deviceId, LONG manufacturerId,
                               LONG deviceType, LONG preambles, DWORD queryAddress,
                               WORD deviceTypeIndex) {
    m_nFunctionCode = functionCode;
    m_dwDeviceId = deviceId;
    m_nManufacturerId = manufacturerId;
    m_nHartDeviceType = deviceType;
    SetPreambleCount(preambles);
    m_dwAddress = queryAddress;
    m_wDeviceType = deviceTypeIndex;
}

void CHartQuery::WriteHeaderBytes() {
    const BOOL primary = (Frame()[1] & kHartPrimaryMasterBit) != 0 && Frame()[0] != 0xFF;
    WriteLongHeader(Frame(), static_cast<BYTE>(m_nManufacturerId),
                    static_cast<BYTE>(m_nHartDeviceType), m_dwDeviceId,
                    static_cast<WORD>(m_nFunctionCode & 0xFFFF), primary);
}

void CHartQuery::InitFrame(LONG functionCode, DWORD deviceId, LONG manufacturerId, LONG deviceType,
                           LONG preambles, DWORD queryAddress, WORD deviceTypeIndex) {
    StoreIdentity(functionCode, deviceId, manufacturerId, deviceType, preambles, queryAddress,
                  deviceTypeIndex);
    Reset();
    SetPollInterval(60000);
    m_bAddressKnown = deviceId != 0;
    WriteHeaderBytes();
}

void CHartQuery::SetLongAddress(DWORD deviceId, LONG manufacturerId, LONG deviceType) {
    m_dwDeviceId = deviceId;
    m_nManufacturerId = manufacturerId;
    m_nHartDeviceType = deviceType;
    m_bAddressKnown = deviceId != 0 && manufacturerId != 0 && deviceType > 0;
    // Every long frame follows its address, not only the register queries: a command query
    // made before its device was identified would otherwise keep asking address 0. The
    // tag search of command 11 keeps its all-zero address.
    if (m_bInternal || Frame()[0] != kHartLongMasterDelimiter || m_nFunctionCode == 11) return;
    BYTE* f = Frame();
    f[1] = static_cast<BYTE>((f[1] & kHartPrimaryMasterBit) | (manufacturerId & 0x3F));
    f[2] = static_cast<BYTE>(deviceType);
    f[3] = static_cast<BYTE>(deviceId >> 16);
    f[4] = static_cast<BYTE>(deviceId >> 8);
    f[5] = static_cast<BYTE>(deviceId);
    SetQueryChanged();
}

void CHartQuery::SetPrimaryMaster(BOOL primary) {
    BYTE& b = Frame()[1];
    const BYTE next =
        static_cast<BYTE>(primary ? (b | kHartPrimaryMasterBit) : (b & ~kHartPrimaryMasterBit));
    if (next != b) {
        b = next;
        SetQueryChanged();
    }
}

void CHartQuery::SetChecksum() {
    if (!m_bChanged || m_dwRequestLength < 1) return;
    const DWORD last = std::min<DWORD>(m_dwRequestLength, kBufferSize - kHartPreambleArea) - 1;
    Frame()[last] = Checksum(Frame(), static_cast<WORD>(last));
}

BOOL CHartQuery::LocateResponse(BOOL shortFrame) {
    HartResponsePos pos;
    const int received = static_cast<int>(std::min<DWORD>(m_dwBytesReceived, kBufferSize));
    if (!CHartFrame::LocateResponse(m_response, received, Frame(), shortFrame, &pos)) {
        m_nResponseFrame = m_nResponseCommand = -1;
        return FALSE;
    }
    m_nResponseFrame = pos.frame;
    m_nResponseCommand = pos.command;
    return TRUE;
}

int CHartQuery::GetResponseByteCount() const {
    if (m_nResponseCommand < 0 || m_nResponseCommand + 1 >= static_cast<int>(kBufferSize)) return 0;
    return m_response[m_nResponseCommand + 1];
}

int CHartQuery::ReceivedResponseByte(int offset) const {
    const int received = static_cast<int>(std::min<DWORD>(m_dwBytesReceived, kBufferSize));
    if (m_nResponseCommand < 0 || offset < 0 || m_nResponseCommand + offset >= received) return -1;
    return m_response[m_nResponseCommand + offset];
}

bool CHartQuery::Carries(int offset, int width) const {
    if (m_nResponseCommand < 0 || offset < 2 || width <= 0) return false;
    // The byte count counts from C + 2; CheckResponse made sure that many bytes arrived.
    return offset + width <= 2 + GetResponseByteCount();
}

LONG CHartQuery::CheckResponse(WORD* quality, LONG transport, BOOL shortFrame, BOOL learn) {
    WORD q = quality ? *quality : kHartQualityCommFailure;
    auto done = [&](LONG status, bool bad) {
        if (bad) q = kHartQualityCommFailure;
        if (quality) *quality = q;
        return SetStatus(status);
    };
    if (transport == kHartStatusNotSent) {
        q = kHartQualityConfigError;
        return done(kHartStatusNotSent, false);
    }
    if (transport != 0 && transport != kHartStatusNoResponse) return done(transport, true);
    if (m_dwBytesReceived == 0) return done(kHartStatusNoResponse, true);
    if (!LocateResponse(shortFrame)) return done(kHartStatusNoFrame, false);

    const int c = m_nResponseCommand;
    const int received = static_cast<int>(std::min<DWORD>(m_dwBytesReceived, kBufferSize));
    if (c + 1 >= received) return done(kHartStatusTooShort, true);
    const int n = m_response[c + 1];
    if (learn) {
        m_nExpectedByteCount = n;
        m_dwExpectedLength = static_cast<DWORD>(n + 9);
    }
    if (n > m_nExpectedByteCount) return done(kHartStatusByteCountTooLarge, true);
    // Counted from the delimiter: bytes before it are not part of the frame. A frame without
    // its two status bytes is too short as well.
    const int frameLength = n + (shortFrame ? 5 : 9);
    if (received - m_nResponseFrame < frameLength || n < 2) return done(kHartStatusTooShort, true);
    if (Checksum(m_response + m_nResponseFrame, static_cast<WORD>(frameLength - 1)) !=
        m_response[c + 2 + n])
        return done(kHartStatusChecksum, true);
    const LONG status = MapResponseCode(m_response[c + 2]);
    return done(status, status != 0);
}

void CHartQuery::LearnRevision(LONG universalRevision) {
    if (m_nFunctionCode != 0 && m_nFunctionCode != 11) return;
    if (universalRevision == 5) {
        m_wHartRevision = 5;
        m_dwExpectedLength = 19;
        m_nExpectedByteCount = 14;
    } else if (universalRevision == 7) {
        m_wHartRevision = 7;
        m_dwExpectedLength = 29;
        m_nExpectedByteCount = 24;
    }
}

void CHartQuery::MarkAnswered() {
    const DWORD now = GetTickCount();
    m_nTransportResult = 0;
    SetResult(0, 0, now);
    m_dwPrevSuccessTick = m_dwLastSuccessTick;
    m_dwLastSuccessTick = m_dwLastPollTick = m_dwSendTick = now;
    m_dwTransferValue = 0;
    m_nCommStatus = 0;
    m_bChanged = FALSE;
}

DWORD CHartQuery::GetLostUpdatesLimit() const {
    return m_dwCurrentInterval * Env().dwLostHLVUpdates;
}

DWORD CHartQuery::GetUpdateTimeLimit() const {
    return std::max<DWORD>(m_dwCurrentInterval * 4u / 1000u, Env().dwOldCmd9Value);
}

DWORD CHartQuery::GetTimeSinceAnswer() const {
    return TickDiff(GetTickCount(), m_dwLastSuccessTick);
}

BOOL CHartQuery::IsUpdateTimeExceeded() const {
    return m_nFunctionCode == 9 && GetUpdateTimeLimit() < m_dwUpdateTime;
}

void CHartQuery::Write16(DWORD value, int position) {
    if (position < 0 || position + 2 > static_cast<int>(kBufferSize)) return;
    CHartFrame::Write16(m_request + position, value);
}

void CHartQuery::Write32(DWORD value, BOOL swap, int position) {
    if (position < 0 || position + 4 > static_cast<int>(kBufferSize)) return;
    CHartFrame::Write32(m_request + position, value, swap);
}

BOOL CHartQuery::ReadValue(const BYTE* bytes, VARIANT& value, BOOL swap, LONG dataType,
                           BOOL oneByte) {
    if (!bytes) return FALSE;
    const bool registers = IsRegisterCommand(static_cast<DWORD>(m_nFunctionCode));
    switch (value.vt) {
        case VT_I2:
        case VT_UI2:
            value.uiVal = static_cast<USHORT>(Read16(bytes, oneByte));
            return TRUE;
        case VT_I4:
        case VT_UI4:
            value.ulVal = Read32(bytes, swap);
            return TRUE;
        case VT_R4: {
            const DWORD bits = Read32(bytes, swap);
            std::memcpy(&value.fltVal, &bits, 4);
            return TRUE;
        }
        case VT_DATE: {
            if (dataType != kRegTypeHARTDATE) return FALSE;
            DATE d = 0;
            if (!ReadDate(bytes, registers, &d)) return FALSE;
            value.date = d;
            return TRUE;
        }
        case VT_BSTR:
            return SUCCEEDED(DecodeText(bytes, value, dataType, registers ? TRUE : FALSE));
        default:
            return FALSE;
    }
}

LONG CHartQuery::WriteValue(VARIANT& value, BOOL swap, int position, LONG dataType) {
    const LONG size = value.vt == VT_DATE ? 4 : VarTypeSize(value.vt, dataType);
    if (position < 0 || size <= 0 || position + size > static_cast<int>(kBufferSize)) return 0;
    const bool registers = IsRegisterCommand(static_cast<DWORD>(m_nFunctionCode));
    switch (value.vt) {
        case VT_I2:
        case VT_UI2:
            Write16(value.uiVal, position);
            return 2;
        case VT_I4:
        case VT_R4:
        case VT_UI4:
            Write32(value.ulVal, swap, position);
            return 4;
        case VT_DATE:
            if (dataType != kRegTypeHARTDATE) return 0;
            return WriteDate(m_request + position, value.date, registers) ? 4 : 0;
        case VT_BSTR:
            return EncodeText(m_request + position, value, dataType, registers ? TRUE : FALSE);
        default:
            return 0;
    }
}
