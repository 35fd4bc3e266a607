// The evaluations of a query's reply by function code: status, repeat flag, OPC quality and the
// values of the items.
#include <algorithm>

#include "platform/win/sync.h"
#include "servers/busgate/modbus_query.h"
#include "servers/common/device_types.h"
#include "servers/framework/items.h"
#include "servers/framework/transaction.h"

namespace {

// Milliseconds: the value goes straight to Sleep, so the calling thread stands still for this long
// after a broadcast.
constexpr DWORD kBroadcastPause = 40;

// True while fewer than span milliseconds have passed since the tick count in start. The two
// program evaluations use it to keep repeating for as long as a device may still be busy.
bool BusyTimeLeft(DWORD start, DWORD span) {
    return !HasTimeElapsed(GetTickCount(), start, span);
}

}  // namespace

// Takes the values out of a reply that has already passed its length and CRC checks. Each item
// finds its place from the distance between its register and the block's start, so
// m_wStartRegister must still be the one the request was sent with.
void CModbusQuery::DecodeItems() {
    // Data ends before the two CRC bytes. The conversion to LONG comes before the subtraction, so
    // an empty reply gives -2 and no item fits, where a DWORD would wrap to a huge end.
    const LONG dataEnd = LONG(std::min<DWORD>(m_dwBytesReceived, kBufferSize)) - 2;
    for (const auto& [reg, item] : m_items) {
        // A register can be held without an item; it has no value record to fill.
        if (!item) continue;
        CItemValue& rec = item->GetValueRecord();
        const VARTYPE vt = item->GetVarType();
        const LONG index = LONG(reg) - LONG(m_wStartRegister);
        if (m_nFunctionCode == 2) {
            // Data starts at byte 3, after address, function and byte count, with eight inputs to
            // a byte, lowest bit first. An item 10 registers past the start is in byte 3 + 10 / 8
            // = 4, bit 10 % 8 = 2.
            const LONG at = 3 + index / 8;
            if ((vt == VT_I2 || vt == VT_UI2) && index >= 0 && at < dataEnd) {
                // The type is written by hand below, so whatever the variant owned has to be
                // released first.
                VariantClear(&rec.vValue);
                rec.vValue.vt = vt;
                rec.vValue.uiVal = (m_response[at] >> (index % 8)) & 1;
            }
        } else {
            const CItemDef& def = item->GetItemDef();
            // Each register takes two bytes. In a 9-byte reply dataEnd is 7, so at index 1 (byte
            // 5) a two-byte value still fits, while a four-byte one would run into the CRC and is
            // not decoded.
            const LONG at = 3 + 2 * index;
            const LONG size = VarTypeSize(vt, def.GetDataType());
            if (size > 0 && index >= 0 && at + size <= dataEnd)
                DecodeValue(m_response + at, rec.vValue, vt, def.GetDataType(),
                            def.IsWordSwapped());
        }
        rec.wQuality = OPC_QUALITY_GOOD;
        rec.ftTime = m_ftResult;
        item->SetPolled(TRUE);
    }
}

// Ends a read that failed. On entry *repeat says whether the caller allows another try, on return
// whether there will be one; EvaluateStatus is asked only if the caller allows it.
LONG CModbusQuery::FinishRead(LONG status, WORD quality, BOOL* repeat, bool registers) {
    *repeat = *repeat ? EvaluateStatus() : FALSE;
    // Status 7 is final for a read, whatever EvaluateStatus decided.
    if (status == 7) *repeat = FALSE;
    const bool failedTwice = m_nBuildState != 0 && m_nBuildState != kModbusStatusNotAnswered;
    if (failedTwice) {
        NoteNoAnswer(1, FALSE);
        // Register reads give up here except on status 5 and 6; bit reads keep the decision made
        // above.
        if (registers && status != 5 && status != 6) *repeat = FALSE;
    }
    if (!*repeat) {
        // Items take the failure's quality only once no further try follows. While a repeat is
        // pending they keep their last value and quality.
        ResetCount(TRUE);
        SetItemsStatus(quality);
    }
    return SetStatus(status);
}

// The check every addressed evaluation starts with: the reply, then its CRC.
LONG CModbusQuery::CheckReplyAndCrc(LONG transport, WORD* quality) {
    LONG status = CheckReply(transport, m_dwBytesReceived, quality);
    // The CRC is looked at only if CheckReply found nothing wrong, so an earlier error keeps its
    // own status and quality.
    if (status == kModbusStatusOk && !CrcMatches(m_dwBytesReceived)) {
        *quality = OPC_QUALITY_COMM_FAILURE;
        status = SetStatus(kModbusStatusCrcError);
    }
    return status;
}

// Common path of both read evaluations. A good reply is decoded and ends the repeats; a failure
// goes through FinishRead, which also marks the items. Both out parameters may be null.
LONG CModbusQuery::EvaluateRead(LONG transport, BOOL* repeat, WORD* quality, bool registers) {
    // Stands in for a missing repeat pointer. Being FALSE, it also means that such a caller gets
    // no second try.
    BOOL dummy = FALSE;
    if (!repeat) repeat = &dummy;
    WORD q = OPC_QUALITY_COMM_FAILURE;
    const LONG status = CheckReplyAndCrc(transport, &q);
    if (status == kModbusStatusOk) {
        q = OPC_QUALITY_GOOD;
        DecodeItems();
        *repeat = FALSE;
        ResetCount(TRUE);
        SetStatus(status);
    } else {
        FinishRead(status, q, repeat, registers);
    }
    if (quality) *quality = q;
    // The result is the status of the reply check, not what SetStatus handed back inside
    // FinishRead.
    return status;
}

LONG CModbusQuery::EvaluateBits(LONG transport, BOOL* repeat, WORD* quality) {
    return EvaluateRead(transport, repeat, quality, false);
}

LONG CModbusQuery::EvaluateRegisters(LONG transport, BOOL* repeat, WORD* quality) {
    return EvaluateRead(transport, repeat, quality, true);
}

// Common end of the evaluations other than reads. The count is reset only when the query is
// finished, so it carries on from one try to the next.
LONG CModbusQuery::EndRepeat(LONG status, BOOL* repeat) {
    if (!*repeat) ResetCount(TRUE);
    return SetStatus(status);
}

// The caller's value in *repeat is overwritten without being read: after a failure EvaluateStatus
// alone decides, unlike in EvaluateBlockWrite.
LONG CModbusQuery::EvaluateWriteSingle(LONG transport, BOOL* repeat, WORD* quality) {
    BOOL dummy = FALSE;
    if (!repeat) repeat = &dummy;
    WORD q = OPC_QUALITY_COMM_FAILURE;
    LONG status = CheckReplyAndCrc(transport, &q);
    if (status == kModbusStatusOk) {
        q = OPC_QUALITY_GOOD;
        *repeat = FALSE;
    } else if (status == 7) {
        // For a write, status 7 is reported as write protection and is final.
        status = kModbusStatusWriteProtected;
        *repeat = FALSE;
    } else {
        *repeat = EvaluateStatus();
    }
    if (quality) *quality = q;
    return EndRepeat(status, repeat);
}

LONG CModbusQuery::EvaluateDiagnostics(LONG transport, BOOL* repeat) {
    BOOL dummy = FALSE;
    if (!repeat) repeat = &dummy;
    // Needed by CheckReplyAndCrc only; this evaluation has no items and hands no quality on.
    WORD q = OPC_QUALITY_COMM_FAILURE;
    const LONG status = CheckReplyAndCrc(transport, &q);
    *repeat = status == kModbusStatusOk || status == 7 ? FALSE : EvaluateStatus();
    return EndRepeat(status, repeat);
}

// Evaluates the reply to a program command. A busy device counts as having taken the command, so
// it is not sent again.
LONG CModbusQuery::EvaluateProgramCommand(LONG transport, BOOL* repeat) {
    BOOL dummy = FALSE;
    if (!repeat) repeat = &dummy;
    WORD q = OPC_QUALITY_COMM_FAILURE;
    LONG status = CheckReplyAndCrc(transport, &q);
    if (status == kModbusStatusOk || status == QUERY_STATUS_BUSY) {
        *repeat = FALSE;
    } else if (m_nCommStatus == kModbusStatusNoAnswer || transport == kModbusStatusNoAnswer) {
        status = kModbusStatusProgSendError;
        *repeat = FALSE;
    } else {
        *repeat = EvaluateStatus();
        // Order matters from here: the busy time can turn a refusal by EvaluateStatus into a
        // repeat, and the final statuses below then overrule both. Status 3 within the busy time
        // is first set to TRUE, then to FALSE.
        if (BusyTimeLeft(m_dwBusyStart, m_dwBusyWait)) *repeat = TRUE;
        // The range test relies on the program error codes being numbered without foreign values
        // between erase failure and illegal address.
        if (status == 2 || status == 3 || status == 4 || status == 7 ||
            (status >= kModbusStatusProgEraseFailure && status <= kModbusStatusProgIllegalAddress))
            *repeat = FALSE;
    }
    return EndRepeat(status, repeat);
}

LONG CModbusQuery::EvaluateProgramPoll(LONG transport, BOOL* repeat) {
    BOOL dummy = FALSE;
    if (!repeat) repeat = &dummy;
    WORD q = OPC_QUALITY_COMM_FAILURE;
    LONG status = CheckReplyAndCrc(transport, &q);
    if (status == kModbusStatusOk) {
        *repeat = FALSE;
        // A formally good reply can still carry a program error: the top bit of byte 3 flags it
        // and byte 4 holds the code. With 0x80 and 17 the result is an erase failure. The poll
        // itself succeeded, so it is not repeated.
        if (m_response[3] & 0x80) {
            switch (m_response[4]) {
                case 1:
                case 2:
                    status = kModbusStatusProgIllegalAddress;
                    break;
                case 3:
                    status = kModbusStatusProgProhibited;
                    break;
                case 16:
                    status = kModbusStatusProgInvalidFile;
                    break;
                case 17:
                    status = kModbusStatusProgEraseFailure;
                    break;
                case 18:
                    status = kModbusStatusProgWriteFailure;
                    break;
                default:
                    status = kModbusStatusProgUnknownError;
                    break;
            }
        }
    } else {
        *repeat = EvaluateStatus();
        if (BusyTimeLeft(m_dwBusyStart, m_dwBusyWait)) *repeat = TRUE;
        // Comes after the busy check so that these two statuses end the polling even while busy
        // time is left.
        if (status == 1 || status == 4) *repeat = FALSE;
    }
    return EndRepeat(status, repeat);
}

// Unlike the single write, this one respects the caller's *repeat: FALSE on entry, or a null
// pointer, rules out another try.
LONG CModbusQuery::EvaluateBlockWrite(LONG transport, BOOL* repeat, WORD* quality) {
    BOOL dummy = FALSE;
    if (!repeat) repeat = &dummy;
    WORD q = OPC_QUALITY_GOOD;
    LONG status = CheckReplyAndCrc(transport, &q);
    if (status == kModbusStatusOk) {
        *repeat = FALSE;
    } else if (status == 7) {
        status = kModbusStatusWriteProtected;
        *repeat = FALSE;
    } else {
        *repeat = *repeat ? EvaluateStatus() : FALSE;
    }
    if (quality) *quality = q;
    return EndRepeat(status, repeat);
}

LONG CModbusQuery::EvaluateReportSlaveId(LONG transport, BOOL* repeat, CIdentityRecord* record,
                                         BOOL overTcp) {
    BOOL dummy = FALSE;
    if (!repeat) repeat = &dummy;
    // Without a record there is nowhere to put the identity, so the reply is not even looked at.
    if (!record) {
        *repeat = FALSE;
        return EndRepeat(kModbusStatusFatal, repeat);
    }
    // Devices that carry the unit id in one register answer with 13 bytes (14 over a gateway
    // that pads the frame).
    if ((transport == kModbusStatusTimeout || overTcp) &&
        (m_dwBytesReceived == 13 || m_dwBytesReceived == 14)) {
        // Both lengths are set to 13 before the check, so the CRC of a 14-byte frame is taken over
        // its first 13 bytes and the padding stays out. The time-out is dropped with them.
        m_dwExpectedLength = 13;
        m_dwBytesReceived = 13;
        transport = 0;
    }
    WORD q = OPC_QUALITY_COMM_FAILURE;
    LONG status = CheckReplyAndCrc(transport, &q);
    // The system's devices name a known device type and a version whose function is a
    // letter; anything else in these bytes is not taken as who the device is.
    CHLVString typeName;
    const LONG function = GetProgramFunction();
    if (status == kModbusStatusOk &&
        (!DeviceTypeName(int(GetSlaveType()), typeName) || function < 'A' || function > 'Z'))
        status = SetStatus(kModbusStatusNotAnIdentity);
    if (status == kModbusStatusOk) {
        // The record is written only after every check has passed; after a failure the caller
        // still has its old contents.
        record->m_nDeviceType = GetSlaveType();
        record->m_nConfigurationCode = GetConfigCode();
        record->m_nProgramVersion = GetProgramVersion();
        record->m_nProgramFunction = GetProgramFunction();
        record->m_nProgramRevision = GetProgramRevision();
        record->m_nUnitId = GetUnitId();
        *repeat = FALSE;
    } else {
        *repeat = status == 7 || status == kModbusStatusNotAnIdentity ? FALSE : EvaluateStatus();
    }
    return EndRepeat(status, repeat);
}

// Nobody answers a broadcast, so the transport result alone is the status and no reply is checked.
LONG CModbusQuery::EvaluateBroadcastCommon(LONG transport, BOOL* repeat, bool pause) {
    BOOL dummy = FALSE;
    if (!repeat) repeat = &dummy;
    // Stored before EvaluateStatus is called, which takes no argument and has to work from what
    // the query holds.
    SetStatus(transport);
    if (transport == kModbusStatusOk) {
        *repeat = FALSE;
        // Give the devices time to take the new settings before the next telegram.
        if (pause) Sleep(kBroadcastPause);
    } else {
        *repeat = EvaluateStatus();
    }
    return EndRepeat(transport, repeat);
}

LONG CModbusQuery::EvaluateBroadcast(LONG transport, BOOL* repeat) {
    return EvaluateBroadcastCommon(transport, repeat, true);
}

// Same evaluation as EvaluateBroadcast but without the 40 ms pause, so the caller gets control
// back at once.
LONG CModbusQuery::EvaluateProtocolSwitch(LONG transport, BOOL* repeat) {
    return EvaluateBroadcastCommon(transport, repeat, false);
}

LONG CModbusQuery::EvaluateAddressChangeBySerial(LONG transport, BOOL* repeat,
                                                 CIdentityRecord* record) {
    BOOL dummy = FALSE;
    if (!repeat) repeat = &dummy;
    if (!record) {
        *repeat = FALSE;
        return EndRepeat(kModbusStatusFatal, repeat);
    }
    LONG status = transport;
    // As a broadcast the change gets no reply: the pause is made whatever the transport result,
    // which then becomes the status.
    if (m_bBroadcast) {
        Sleep(kBroadcastPause);
        SetStatus(status);
    } else {
        WORD q = OPC_QUALITY_COMM_FAILURE;
        status = CheckReplyAndCrc(transport, &q);
        // An addressed device has to return the new address in byte 2. Only the low byte is
        // compared, as the frame has a single byte for it.
        if (status == kModbusStatusOk && m_response[2] != BYTE(record->m_nAddress))
            status = SetStatus(kModbusStatusTooFewBytes);
    }
    if (status == kModbusStatusOk)
        *repeat = FALSE;
    else
        *repeat = *repeat ? EvaluateStatus() : FALSE;
    return EndRepeat(status, repeat);
}
