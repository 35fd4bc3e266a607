#include "servers/busgate/modbus_query.h"

#include <cstdio>
#include <cstring>

#include "platform/com/comptr.h"
#include "platform/win/sync.h"
#include "platform/win/time.h"
#include "servers/common/device_types.h"
#include "servers/framework/items.h"

namespace {

constexpr LONG kHartDate = 18;
constexpr LONG kText16 = 20;
constexpr LONG kText32 = 21;

DWORD Be32(const BYTE* b) {
    return (DWORD(b[0]) << 24) | (DWORD(b[1]) << 16) | (DWORD(b[2]) << 8) | b[3];
}

void PutBe32(BYTE* b, DWORD x) {
    b[0] = BYTE(x >> 24);
    b[1] = BYTE(x >> 16);
    b[2] = BYTE(x >> 8);
    b[3] = BYTE(x);
}

bool SameSecond(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}

// The OLE date of a local time, when it survives the way there and back.
bool ToOleDate(const SYSTEMTIME& st, DATE* date) {
    SYSTEMTIME back{};
    return SystemTimeToVariantTime(&st, date) && VariantTimeToSystemTime(*date, &back) &&
           SameSecond(st, back);
}

// Only the register texts exchange the two bytes of a register; packed text is a byte stream.
BOOL SwapsText(LONG dataType) {
    return dataType == kText16 || dataType == kText32;
}

}  // namespace

CModbusQuery::CModbusQuery(const CModbusQueryEnv* env) : m_pEnv(env) {}

WORD CModbusQuery::ModbusCrc16(const BYTE* bytes, int length) {
    WORD crc = 0xFFFF;
    for (int i = 0; bytes && i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? WORD((crc >> 1) ^ 0xA001) : WORD(crc >> 1);
    }
    return crc;
}

BOOL CModbusQuery::BuildRequest() {
    if (m_bChanged && m_dwRequestLength >= 4 && m_dwRequestLength <= kBufferSize) {
        const WORD crc = ModbusCrc16(m_request, int(m_dwRequestLength - 2));
        m_request[m_dwRequestLength - 2] = BYTE(crc);
        m_request[m_dwRequestLength - 1] = BYTE(crc >> 8);
    }
    m_bChanged = FALSE;
    return TRUE;
}

// ---- builders ----

void CModbusQuery::Begin(DWORD address, LONG functionCode) {
    Reset();
    // A command query reused for another device must not keep the old device's id.
    if (address != m_dwAddress) m_bDeviceIdMade = FALSE;
    m_dwAddress = address;
    m_nFunctionCode = functionCode;
    ResetCount(TRUE);
    m_bBroadcast = FALSE;
    m_logRecord.m_broadcast = FALSE;
    std::memset(m_request, 0, kBufferSize);
    m_request[0] = BYTE(address);
    m_request[1] = BYTE(functionCode);
}

void CModbusQuery::Finish(DWORD requestLength, DWORD expected, LONG logClass) {
    m_dwRequestLength = requestLength;
    m_dwExpectedLength = expected;
    SetQueryChanged();
    const WORD crc = ModbusCrc16(m_request, int(requestLength - 2));
    m_request[requestLength - 2] = BYTE(crc);
    m_request[requestLength - 1] = BYTE(crc >> 8);
    m_nLogClass = logClass;
    m_nLogFunction = m_nFunctionCode;
}

void CModbusQuery::Put16(int position, DWORD value) {
    m_request[position] = BYTE(value >> 8);
    m_request[position + 1] = BYTE(value);
}

LONG CModbusQuery::FunctionOfItem(const CDevDef* item) {
    switch (item ? item->GetItemDef().GetRegisterKind() : 0) {
        case kModbusKindDiscrete:
            return 2;
        case kModbusKindHolding:
            return 3;
        case kModbusKindInput:
            return 4;
        default:
            return 0;
    }
}

LONG CModbusQuery::RegisterSpan(const CDevDef* item) {
    const LONG bytes = VarTypeSize(item->GetVarType(), item->GetItemDef().GetDataType());
    return bytes >= 2 ? bytes / 2 : 1;
}

BOOL CModbusQuery::InitBitRead(CDevDef* item) {
    if (FunctionOfItem(item) != 2) return FALSE;
    const LONG r = item->GetRegisterNumber();
    if (r < 0 || r > 0xFFFF || item->GetDeviceAddress() > 0xFF) return FALSE;
    Begin(item->GetDeviceAddress(), 2);
    m_wDeviceType = item->GetDeviceType();
    SetPollInterval(DWORD(item->GetItemDef().GetUpdatePeriod()));
    AddItem(0, WORD(r), item);
    m_wStartRegister = m_wEndRegister = WORD(r);
    m_nRegisterCount = 1;
    Put16(2, DWORD(r));
    Put16(4, 1);
    Finish(8, 6, 1);
    return TRUE;
}

BOOL CModbusQuery::InitRegisterRead(CDevDef* item) {
    const LONG fc = FunctionOfItem(item);
    if (fc != 3 && fc != 4) return FALSE;
    const LONG r = item->GetRegisterNumber();
    const LONG n = RegisterSpan(item);
    if (r < 0 || r + n - 1 > 0xFFFF || n > kMaxFrameRegisters || item->GetDeviceAddress() > 0xFF)
        return FALSE;
    Begin(item->GetDeviceAddress(), fc);
    m_wDeviceType = item->GetDeviceType();
    SetPollInterval(DWORD(item->GetItemDef().GetUpdatePeriod()));
    AddItem(0, WORD(r), item);
    m_wStartRegister = WORD(r);
    m_wEndRegister = WORD(r + n - 1);
    m_nRegisterCount = n;
    Put16(2, DWORD(r));
    Put16(4, DWORD(n));
    Finish(8, DWORD(2 * n + 5), 1);
    return TRUE;
}

BOOL CModbusQuery::InitWriteSingle(DWORD address, WORD reg, WORD value, WORD deviceType) {
    if (address > 0xFF) return FALSE;
    Begin(address, 6);
    SetDeviceCode(deviceType);
    Put16(2, reg);
    Put16(4, value);
    Finish(8, 8, value == 0 ? 13 : 12);
    return TRUE;
}

BOOL CModbusQuery::InitDiagnostics(DWORD address, WORD subFunction, SHORT data) {
    if (address > 0xFF) return FALSE;
    Begin(address, 8);
    m_wDiagSubFunction = subFunction;
    m_nDiagData = data;
    m_request[2] = 0;
    m_request[3] = BYTE(subFunction);
    Put16(4, WORD(data));
    Finish(8, 8, subFunction == 0 ? 6 : subFunction == 1 ? 10 : m_nLogClass);
    return TRUE;
}

BOOL CModbusQuery::InitProgramCommand(DWORD address, LONG kind, LONG length, const BYTE* data) {
    if (address > 0xFF) return FALSE;
    if (kind == 1 || kind == 2) {
        Begin(address, 13);
        m_request[2] = 1;
        m_request[3] = BYTE(kind);
        Finish(6, 7, kind == 1 ? 7 : 8);
        return TRUE;
    }
    // The length goes into one byte as length + 3, and the frame has to fit the buffer.
    if (kind != 4 || !data || length < 2 || length > 252) return FALSE;
    Begin(address, 13);
    m_request[2] = BYTE(length + 3);
    m_request[3] = 4;
    m_request[4] = BYTE(length / 2 - 1);
    m_request[5] = 0;
    std::memcpy(m_request + 6, data, size_t(length));
    Finish(DWORD(length + 8), 7, 9);
    return TRUE;
}

BOOL CModbusQuery::InitProgramPoll(DWORD address) {
    if (address > 0xFF) return FALSE;
    Begin(address, 14);
    Finish(4, 7, 3);
    return TRUE;
}

BOOL CModbusQuery::InitBlockWrite(CDevDef* item) {
    if (!item || item->GetDeviceAddress() > 0xFF || !item->HasWriteRequest()) return FALSE;
    const LONG r = item->GetRegisterNumber();
    const LONG n = RegisterSpan(item);
    if (r < 0 || r + n - 1 > 0xFFFF || n > kMaxWriteRegisters) return FALSE;
    Begin(item->GetDeviceAddress(), 16);
    // A query made again carries only the new block's item: an old one would be encoded at
    // its place relative to the new block, outside the request.
    while (GetItemCount() > 0) RemoveItem(Items().begin()->first, nullptr);
    m_wDeviceType = item->GetDeviceType();
    m_nWriteEnable = item->GetItemDef().GetFamilyConstant();
    AddItem(0, WORD(r), item);
    m_wStartRegister = WORD(r);
    m_wEndRegister = WORD(r + n - 1);
    m_nRegisterCount = n;
    Put16(2, DWORD(r));
    Put16(4, DWORD(n));
    m_request[6] = BYTE(2 * n);
    if (!EncodeWriteValues()) {
        RemoveItem(WORD(r), nullptr);
        m_nFunctionCode = 0;
        return FALSE;
    }
    Finish(DWORD(2 * n + 9), 8, 2);
    return TRUE;
}

BOOL CModbusQuery::InitReportSlaveId(DWORD address, WORD deviceType) {
    if (address > 0xFF) return FALSE;
    Begin(address, 17);
    SetDeviceCode(deviceType);
    Finish(4, 15, 11);
    return TRUE;
}

BOOL CModbusQuery::InitAddressChangeById(DWORD address, WORD id, BYTE newAddress) {
    if (address > 0xFF) return FALSE;
    Begin(address, 65);
    Put16(2, id);
    m_request[4] = newAddress;
    m_bBroadcast = m_logRecord.m_broadcast = address == 0;
    Finish(7, address == 0 ? 0 : 5, 14);
    return TRUE;
}

BOOL CModbusQuery::InitAddressChangeBySerial(DWORD address, WORD reg, DWORD number,
                                             BYTE newAddress) {
    if (address > 0xFF) return FALSE;
    Begin(address, 72);
    Put16(2, reg);
    Put16(4, number & 0xFFFF);
    Put16(6, number >> 16);
    m_request[8] = newAddress;
    m_bBroadcast = m_logRecord.m_broadcast = address == 0;
    Finish(11, address == 0 ? 0 : 5, 14);
    return TRUE;
}

BOOL CModbusQuery::InitProtocolSwitch(DWORD address, BYTE selector) {
    static const BYTE kFixed[18] = {0x1C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02,
                                    0x00, 0x00, 0x00, 0x08, 0xFD, 0xE8, 0x00, 0x06, 0x00};
    if (address > 0xFF) return FALSE;
    Begin(address, 4);
    std::memcpy(m_request + 2, kFixed, sizeof kFixed);
    m_request[20] = selector;  // ten zero bytes follow
    m_bBroadcast = m_logRecord.m_broadcast = TRUE;
    Finish(33, 0, 0);
    return TRUE;
}

BOOL CModbusQuery::InitDeviceCommand(DWORD address, LONG commandKind, LONG index) {
    BYTE letter = 0;
    switch (commandKind) {
        case 3:
            letter = 'S';
            break;
        case 4:
            letter = 'F';
            break;
        case 5:
        case 6:
            letter = 'U';
            break;
        case 8:
            letter = 'T';
            break;
        case 9:
            letter = 'W';
            break;
        default:
            return FALSE;
    }
    const LONG start = (index + 1536) * 16;
    if (address > 0xFF || index < -1536 || start + 15 > 0xFFFF) return FALSE;
    Begin(address, 16);
    m_wStartRegister = WORD(start);
    m_wEndRegister = WORD(start + 15);
    m_nRegisterCount = 16;
    Put16(2, DWORD(start));
    Put16(4, 16);
    m_request[6] = 32;
    // Seven floats 0.0 are 28 zero bytes in either word order.
    Put16(7 + 28, letter);
    Put16(7 + 30, 1);
    Finish(41, 8, 2);
    return TRUE;
}

// ---- reply ----

bool CModbusQuery::CrcMatches(DWORD length) const {
    if (length < 4 || length > kBufferSize) return false;
    const WORD crc = ModbusCrc16(m_response, int(length - 2));
    return m_response[length - 2] == BYTE(crc) && m_response[length - 1] == BYTE(crc >> 8);
}

LONG CModbusQuery::CheckReply(LONG transport, DWORD bytesRead, WORD* quality) {
    WORD dummy = 0;
    if (!quality) quality = &dummy;
    const BYTE address = BYTE(m_dwAddress);
    const BYTE exception = BYTE(m_request[1] + 128);
    LONG status = kModbusStatusOk;
    if (transport == kModbusStatusFatal) {
        *quality = OPC_QUALITY_CONFIG_ERROR;
        status = kModbusStatusFatal;
    } else if (transport == kModbusStatusNotAnswered) {
        status = kModbusStatusNotAnswered;
    } else if (transport != 0 && transport != kModbusStatusTimeout) {
        *quality = OPC_QUALITY_COMM_FAILURE;
        status = transport;
    } else if (bytesRead == 0) {
        *quality = OPC_QUALITY_COMM_FAILURE;
        status = kModbusStatusTimeout;
    } else if (bytesRead > m_dwExpectedLength || bytesRead > kBufferSize) {
        *quality = OPC_QUALITY_COMM_FAILURE;
        status = kModbusStatusTooManyBytes;
    } else if (bytesRead == 5 && (m_response[1] == exception || m_dwExpectedLength != 5)) {
        *quality = OPC_QUALITY_COMM_FAILURE;
        if (CrcMatches(5) && m_response[0] == address && m_response[1] == exception)
            // An exception reply carrying code 0 is no success.
            status = m_response[2] != 0 ? LONG(m_response[2]) : kModbusStatusTooFewBytes;
        else
            status =
                m_response[0] == address ? kModbusStatusTooFewBytes : kModbusStatusOtherAddress;
    } else if (bytesRead < m_dwExpectedLength) {
        *quality = OPC_QUALITY_COMM_FAILURE;
        if (m_response[0] != address) {
            status = kModbusStatusOtherAddress;
        } else {
            if (m_response[1] == exception && bytesRead > 5) m_dwBytesReceived = 5;
            status = kModbusStatusTooFewBytes;
        }
    } else if (m_response[0] != address) {
        // A complete frame of another device carries none of this device's values.
        *quality = OPC_QUALITY_COMM_FAILURE;
        status = kModbusStatusOtherAddress;
    }
    return SetStatus(status);
}

void CModbusQuery::RecordAnswer(LONG status, DWORD bytesRead, DWORD tick,
                                const SYSTEMTIME& localTime) {
    SetResult(status, bytesRead, tick);
    m_stResult = localTime;
    DATE date = 0;
    if (ToOleDate(localTime, &date)) {
        m_dtResult.m_dt = date;
        m_dtResult.m_status = CLogDateTime::valid;
        FILETIME local{};
        if (SystemTimeToFileTime(&localTime, &local)) LocalFileTimeToFileTime(&local, &m_ftResult);
    } else {
        m_dtResult.m_status = CLogDateTime::invalid;
    }
}

void CModbusQuery::RecordAnswer(LONG status, DWORD bytesRead, DWORD tick) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    RecordAnswer(status, bytesRead, tick, now);
}

LONG CModbusQuery::GetUnitId() const {
    const LONG low = (LONG(m_response[9]) << 8) | m_response[10];
    if (m_dwExpectedLength == 13) return low;
    return low | (((LONG(m_response[11]) << 8) | m_response[12]) << 16);
}

void CModbusQuery::SetDeviceCode(WORD code) {
    if (code != m_wDeviceCode) m_bDeviceIdMade = FALSE;
    m_wDeviceCode = code;
}

BOOL CModbusQuery::GetDeviceIdText(LONG channel, CHLVString& text) {
    if (!m_bDeviceIdMade) {
        CHLVString name;
        if (m_wDeviceCode == 0 || !DeviceTypeName(m_wDeviceCode, name)) return FALSE;
        std::snprintf(m_szDeviceId, sizeof m_szDeviceId, "%d.%d.%s", int(channel), int(m_dwAddress),
                      static_cast<const char*>(name));
        m_bDeviceIdMade = TRUE;
    }
    text = m_szDeviceId;
    return TRUE;
}

BOOL CModbusQuery::IsReadQuery() const {
    switch (m_nFunctionCode) {
        case 2:
        case 3:
        case 4:
        case 8:
        case 17:
            return TRUE;
        default:
            return FALSE;
    }
}

// ---- value codec ----

BOOL CModbusQuery::DecodeValue(const BYTE* b, VARIANT& value, VARTYPE vt, LONG dataType,
                               BOOL swap) {
    if (!b) return FALSE;
    switch (vt) {
        case VT_I2:
        case VT_UI2: {
            VariantClear(&value);
            value.vt = vt;
            value.uiVal = WORD((b[0] << 8) | b[1]);
            return TRUE;
        }
        case VT_I4:
        case VT_UI4:
        case VT_R4: {
            const BYTE o[4] = {swap ? b[2] : b[0], swap ? b[3] : b[1], swap ? b[0] : b[2],
                               swap ? b[1] : b[3]};
            VariantClear(&value);
            value.vt = vt;
            value.ulVal = Be32(o);
            return TRUE;
        }
        case VT_R8: {
            BYTE o[8];
            for (int w = 0; w < 4; ++w) {
                const int from = swap ? 3 - w : w;
                o[2 * w] = b[2 * from];
                o[2 * w + 1] = b[2 * from + 1];
            }
            ULONGLONG x = 0;
            for (BYTE c : o) x = (x << 8) | c;
            VariantClear(&value);
            value.vt = VT_R8;
            std::memcpy(&value.dblVal, &x, sizeof x);
            return TRUE;
        }
        case VT_DATE: {
            if (dataType != kHartDate) return FALSE;
            SYSTEMTIME st{};
            if (b[3] == 0) {
                st.wYear = 2010;
                st.wMonth = 1;
                st.wDay = 1;
            } else {
                st.wYear = WORD(1900 + b[3]);
                st.wMonth = b[0];
                st.wDay = b[1];
            }
            DATE date = 0;
            VariantClear(&value);
            value.vt = VT_DATE;
            value.date = ToOleDate(st, &date) ? date : 0.0;
            return TRUE;
        }
        case VT_BSTR:
            if (VarTypeSize(vt, dataType) == 0) return FALSE;
            return SUCCEEDED(DecodeText(b, value, dataType, SwapsText(dataType)));
        default:
            return FALSE;
    }
}

LONG CModbusQuery::EncodeValue(BYTE* d, const VARIANT& value, VARTYPE vt, LONG dataType,
                               BOOL swap) {
    const LONG size = VarTypeSize(vt, dataType);
    if (!d || size == 0) return 0;
    hv::Variant v;
    if (value.vt == vt) {
        if (FAILED(VariantCopy(v.Get(), &value))) return 0;
    } else if (FAILED(VariantChangeType(v.Get(), &value, 0, vt))) {
        return 0;
    }
    VARIANT& x = *v.Get();
    switch (vt) {
        case VT_I2:
        case VT_UI2:
            d[0] = BYTE(x.uiVal >> 8);
            d[1] = BYTE(x.uiVal);
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_R4: {
            BYTE o[4];
            PutBe32(o, x.ulVal);
            const BYTE r[4] = {swap ? o[2] : o[0], swap ? o[3] : o[1], swap ? o[0] : o[2],
                               swap ? o[1] : o[3]};
            std::memcpy(d, r, 4);
            return 4;
        }
        case VT_R8: {
            ULONGLONG bits = 0;
            std::memcpy(&bits, &x.dblVal, sizeof bits);
            BYTE o[8];
            for (int i = 7; i >= 0; --i, bits >>= 8) o[i] = BYTE(bits);
            for (int w = 0; w < 4; ++w) {
                const int from = swap ? 3 - w : w;
                d[2 * w] = o[2 * from];
                d[2 * w + 1] = o[2 * from + 1];
            }
            return 8;
        }
        case VT_DATE: {
            SYSTEMTIME st{};
            if (VariantTimeToSystemTime(x.date, &st) && st.wYear >= 1900 && st.wYear <= 2155) {
                d[0] = BYTE(st.wMonth);
                d[1] = BYTE(st.wDay);
                d[2] = 0;
                d[3] = BYTE(st.wYear - 1900);
            } else {
                d[0] = d[1] = 255;
                d[2] = 0;
                d[3] = 147;
            }
            return 4;
        }
        case VT_BSTR:
            return EncodeText(d, x, dataType, SwapsText(dataType)) == size ? size : 0;
        default:
            return 0;
    }
}
