// Answers of polled HART queries into item values, qualities and time stamps.
#include "servers/loopgate/hart_decode.h"

#include <algorithm>

#include "servers/framework/items.h"
#include "servers/loopgate/hart_commands.h"
#include "servers/loopgate/hart_merge.h"

namespace {

// Prepares an item's value record for a decode: the canonical type, nothing held.
CItemValue& FreshRecord(CDevDef* item) {
    CItemValue& rec = item->GetValueRecord();
    // VariantClear goes first because it frees the string or array that the old type says the
    // record owns; changing the type beforehand would leak it.
    VariantClear(&rec.vValue);
    rec.vValue.vt = item->GetVarType();
    rec.vValue.llVal = 0;
    return rec;
}

// The failure of a decode travels in the quality, so the item counts as polled either way. The
// value is not touched here: an item turned down before its decode keeps its former value under
// the new quality.
void Deliver(CDevDef* item, CItemValue& rec, WORD quality, const FILETIME& time) {
    rec.wQuality = quality;
    rec.ftTime = time;
    item->SetPolled(TRUE);
}

// Device types whose command 48 answer is read no further than offset 16. DecodeCmd48 turns down
// item addresses 9 to 12 for them and gives a device operation 10 fields instead of 14.
bool IsShortCmd48Type(LONG deviceType) {
    return deviceType == 78 || deviceType == 79 || deviceType == 110 || deviceType == 6204;
}

}  // namespace

// Number of answer bytes a value takes, needed for the bounds check before ReadValue. oneByte
// narrows just the two 16-bit types, so a units byte fits a VT_UI2 item. A VT_DATE has a width for
// data type 18 alone; otherwise the result is 0, which both item decoders treat as a failure.
LONG HartValueWidth(VARTYPE vt, LONG dataType, BOOL oneByte) {
    if (oneByte && (vt == VT_I2 || vt == VT_UI2)) return 1;
    return vt == VT_DATE ? (dataType == 18 ? 4 : 0) : VarTypeSize(vt, dataType);
}

// Decodes out of the current answer. The record is reset before the checks, so a value that is not
// carried leaves a zero of the item's type. Quality and time are left to the caller, which follows
// up with Deliver.
bool CHartQuery::DecodeItemAt(CDevDef* item, int offset, BOOL oneByte) {
    CItemValue& rec = FreshRecord(item);
    const CItemDef& def = item->GetItemDef();
    const LONG width = HartValueWidth(item->GetVarType(), def.GetDataType(), oneByte);
    // A value the answer does not carry, or that does not convert, is never taken from
    // whatever the buffer held before.
    if (width <= 0 || !Carries(offset, width)) return false;
    return ReadValue(ResponseAt(offset), rec.vValue, def.IsWordSwapped(), def.GetDataType(),
                     oneByte) != FALSE;
}

// Counterpart of DecodeItemAt for bytes joined from several answers, so the bound is size and not
// the current answer. A 4-byte value at offset 248 needs a size of at least 252.
bool CHartQuery::DecodeItemFrom(CDevDef* item, const BYTE* bytes, int size, int offset) {
    CItemValue& rec = FreshRecord(item);
    const CItemDef& def = item->GetItemDef();
    const LONG width = HartValueWidth(item->GetVarType(), def.GetDataType(), FALSE);
    if (width <= 0 || offset < 0 || offset + width > size) return false;
    return ReadValue(bytes + offset, rec.vValue, def.IsWordSwapped(), def.GetDataType(), FALSE) !=
           FALSE;
}

// Common end of the polled decoders. *retry goes in as the permission to retry and comes out as
// the decision; a null pointer means no permission. slows selects whether failures are also
// counted through NoteNoAnswer.
LONG CHartQuery::FinishPolled(LONG status, WORD quality, BOOL* retry, bool slows) {
    BOOL dummy = FALSE;
    if (!retry) retry = &dummy;
    if (status != kHartStatusOk) {
        if (*retry) {
            *retry = EvaluateStatus();
        } else {
            *retry = FALSE;
            ResetCount(TRUE);
        }
        // In these build states a delayed or busy answer keeps the decision made above, while any
        // other failure calls the retry off.
        if (slows && m_nBuildState != 0 && m_nBuildState != QUERY_STATUS_NOT_ANSWERED) {
            if (status == kHartStatusDelayed || status == kHartStatusBusy) {
                NoteNoAnswer(1, FALSE);
            } else {
                *retry = FALSE;
                ResetCount(TRUE);
                NoteNoAnswer(1, FALSE);
            }
        }
        // While a retry is pending the items keep their quality, so a failure that the retry may
        // cure does not show in them.
        if (!*retry && (m_nFunctionCode != 48 || GetItemCount() > 0)) SetItemsStatus(quality);
    } else {
        *retry = FALSE;
        ResetCount(TRUE);
    }
    return SetStatus(status);
}

// Decodes the register reads of functions 133, 134, 200 and 201. A read split into windows is
// gathered in m_windowBytes, one answer per call, and decoded when the last window is in; a single
// answer is decoded in place.
LONG CHartQuery::DecodeRegisterWindow(WORD* quality, LONG transport, BOOL* retry) {
    WORD q = kHartQualityCommFailure;
    const LONG status = CheckResponse(&q, transport, FALSE, FALSE);
    const bool window = m_nFunctionCode == 133 || m_nFunctionCode == 134;
    if (status == kHartStatusOk && window && m_nWindows > 1) {
        q = kHartQualityGood;
        const int windowBytes = 2 * kHartWindowRegisters;
        // Each window has to be complete, the last one included, because a gap would shift the
        // registers behind it. If bytes are missing, the pass ends and the items get the config
        // error quality.
        const bool carried = Carries(6, windowBytes);
        if (carried) {
            m_windowBytes.insert(m_windowBytes.end(), ResponseAt(6), ResponseAt(6) + windowBytes);
            if (m_nWindowAt + 1 < m_nWindows) {
                // The next window goes out at once; the items wait for the last one.
                AskWindow(m_nWindowAt + 1);
                if (quality) *quality = q;
                // FinishPolled clears the flag on success, so TRUE has to be set after it. The
                // flag then asks the caller to send again, this time for the next window.
                const LONG s = FinishPolled(status, q, retry, false);
                if (retry) *retry = TRUE;
                return s;
            }
        }
        for (const auto& [slot, item] : Items()) {
            if (!item) continue;
            // The cast keeps the low 16 bits as an unsigned register number. With start register
            // 100, register 103 begins at byte 2 * 3 = 6 of the joined data.
            const LONG r = static_cast<WORD>(item->GetAddressValue());
            const bool ok = carried && r >= m_wStartRegister &&
                            DecodeItemFrom(item, m_windowBytes.data(), int(m_windowBytes.size()),
                                           2 * (r - m_wStartRegister));
            Deliver(item, item->GetValueRecord(), ok ? kHartQualityGood : kHartQualityConfigError,
                    m_ftResult);
        }
        AskWindow(0);
    } else if (status == kHartStatusOk) {
        q = kHartQualityGood;
        for (const auto& [slot, item] : Items()) {
            if (!item) continue;
            const LONG r = static_cast<WORD>(item->GetAddressValue());
            // The registers begin at offset 6 for functions 133 and 134 and at 8 for the others.
            // With start register 100, register 103 is at 12 or 14. A register below the start
            // would point in front of the data, hence the test that follows.
            const int offset = (window ? 6 : 8) + 2 * (r - m_wStartRegister);
            const bool ok = r >= m_wStartRegister && DecodeItemAt(item, offset, FALSE);
            Deliver(item, item->GetValueRecord(), ok ? kHartQualityGood : kHartQualityConfigError,
                    m_ftResult);
        }
    }
    if (quality) *quality = q;
    const LONG result = FinishPolled(status, q, retry, false);
    // A window that failed for good starts the next pass from the first window again.
    if (window && m_nWindows > 1 && status != kHartStatusOk && !(retry && *retry)) AskWindow(0);
    return result;
}

LONG CHartQuery::DecodeRegisterRead(WORD* quality, LONG transport, BOOL* retry) {
    return DecodeRegisterWindow(quality, transport, retry);
}

// The item address selects variable 1 to 4 and the sub-address the part of it. A variable takes
// five bytes, the units at 3 + 5 * v and the value behind them; variable 2 has them at 13 and 14.
LONG CHartQuery::DecodeCmd3(WORD* quality, LONG transport, BOOL* retry) {
    WORD q = kHartQualityCommFailure;
    const LONG expected = m_nExpectedByteCount;  // before the answer teaches its own
    const LONG status = CheckResponse(&q, transport, FALSE, TRUE);
    if (status == kHartStatusOk) {
        const LONG n = GetResponseByteCount();
        for (const auto& [slot, item] : Items()) {
            if (!item) continue;
            const LONG v = item->GetAddressValue();
            const LONG sub = item->GetItemDef().GetSubAddress();
            bool ok = false;
            bool decode = true;
            // A shorter answer may stop after fewer variables. kNeeded is the byte count at which
            // a variable is complete: the value of variable 2 fills offsets 14 to 17, and a count
            // of 16 ends at offset 17. Device status and loop current items have to pass this test
            // too.
            if (n < expected) {
                static const LONG kNeeded[5] = {0, 11, 16, 21, 26};
                decode = v >= 1 && v <= 4 && n >= kNeeded[v];
            }
            if (decode) {
                if (sub == kHartSubDeviceStatus) {
                    ok = DecodeItemAt(item, 3, TRUE);
                } else if (sub == kHartSubLoopCurrent) {
                    ok = DecodeItemAt(item, 4, FALSE);
                } else if ((sub == kHartSubUnits || sub == kHartSubValue) && v >= 1 && v <= 4) {
                    ok = sub == kHartSubUnits ? DecodeItemAt(item, 3 + 5 * v, TRUE)
                                              : DecodeItemAt(item, 4 + 5 * v, FALSE);
                }
            }
            Deliver(item, item->GetValueRecord(), ok ? kHartQualityGood : kHartQualityConfigError,
                    m_ftResult);
        }
    }
    if (quality) *quality = q;
    return FinishPolled(status, q, retry, true);
}

// An item names its variable in the low address byte; its place in the answer follows from where
// m_wSlots holds that number. Slots are eight bytes apart, so for i = 2 classification, units,
// value and status are at 22, 23, 24 and 28.
LONG CHartQuery::DecodeCmd9(WORD* quality, LONG transport, BOOL* retry) {
    WORD q = kHartQualityCommFailure;
    LONG status = CheckResponse(&q, transport, FALSE, FALSE);
    if (status == kHartStatusOk) {
        for (const auto& [slot, item] : Items()) {
            if (!item) continue;
            const WORD v = static_cast<WORD>(item->GetAddressValue() & 0xFF);
            const LONG sub = item->GetItemDef().GetSubAddress();
            int i = -1;
            // The first match wins if a variable is in two slots. Without a match i stays -1 and
            // the item gets the config error quality, even one for the device status.
            for (int k = 0; k < 8 && i < 0; ++k)
                if (m_wSlots[k] == v) i = k;
            bool ok = false;
            if (i >= 0) {
                switch (sub) {
                    case kHartSubExtendedStatus:
                        ok = DecodeItemAt(item, 4, TRUE);
                        break;
                    case kHartSubValue:
                        ok = DecodeItemAt(item, 8 + 8 * i, FALSE);
                        break;
                    case kHartSubUnits:
                        ok = DecodeItemAt(item, 7 + 8 * i, TRUE);
                        break;
                    case kHartSubVariableStatus:
                        ok = DecodeItemAt(item, 12 + 8 * i, TRUE);
                        break;
                    case kHartSubClassification:
                        ok = DecodeItemAt(item, 6 + 8 * i, TRUE);
                        break;
                    case kHartSubDeviceStatus:
                        ok = DecodeItemAt(item, 3, TRUE);
                        break;
                    default:
                        break;
                }
            }
            Deliver(item, item->GetValueRecord(), ok ? kHartQualityGood : kHartQualityConfigError,
                    m_ftResult);
        }
    }
    if (quality) *quality = q;
    status = FinishPolled(status, q, retry, true);
    // This has to follow the delivery of the items: an exceeded update time replaces their
    // quality, and Deliver would overwrite that if it ran later.
    if (status == kHartStatusOk) EvaluateCmd9Slot0UpdateTime(FALSE);
    return status;
}

// Works like DecodeCmd9, with four slots six bytes apart and no time stamp. For h = 2 the units
// are at 17 and the value at 18.
LONG CHartQuery::DecodeCmd33(WORD* quality, LONG transport, BOOL* retry) {
    WORD q = kHartQualityCommFailure;
    const LONG status = CheckResponse(&q, transport, FALSE, FALSE);
    if (status == kHartStatusOk) {
        for (const auto& [slot, item] : Items()) {
            if (!item) continue;
            const WORD v = static_cast<WORD>(item->GetAddressValue() & 0xFF);
            const LONG sub = item->GetItemDef().GetSubAddress();
            int h = -1;
            for (int k = 0; k < 4 && h < 0; ++k)
                if (m_wSlots[k] == v) h = k;
            bool ok = false;
            if (sub == kHartSubDeviceStatus && h >= 0) ok = DecodeItemAt(item, 3, TRUE);
            if (sub == kHartSubUnits && h >= 0) ok = DecodeItemAt(item, 5 + 6 * h, TRUE);
            if (sub == kHartSubValue && h >= 0) ok = DecodeItemAt(item, 6 + 6 * h, FALSE);
            Deliver(item, item->GetValueRecord(), ok ? kHartQualityGood : kHartQualityConfigError,
                    m_ftResult);
        }
    }
    if (quality) *quality = q;
    return FinishPolled(status, q, retry, true);
}

// Serves either polled items, each picking one field by its address, or a device operation, which
// gets the fields as one array. If the query has items, record receives the status but no results.
LONG CHartQuery::DecodeCmd48(WORD* quality, LONG transport, BOOL* retry, DeviceRequest* record) {
    WORD q = kHartQualityCommFailure;
    const LONG status = CheckResponse(&q, transport, FALSE, FALSE);
    const bool shortAnswer = IsShortCmd48Type(m_nHartDeviceType);
    // Builds a little-endian field from its last byte down: 34 12 gives 0x1234. A missing field
    // gives all ones and clears ok, which is not set back, so one flag can cover a series of
    // calls.
    auto le = [this](int off, int width, bool* ok) -> DWORD {
        if (!Carries(off, width)) {
            *ok = false;
            return 0xFFFFFFFFu;
        }
        DWORD x = 0;
        for (int i = width - 1; i >= 0; --i) x = (x << 8) | ResponseAt(off)[i];
        return x;
    };
    if (status == kHartStatusOk && GetItemCount() > 0) {
        for (const auto& [slot, item] : Items()) {
            if (!item) continue;
            CItemValue& rec = FreshRecord(item);
            const LONG v = item->GetAddressValue();
            bool ok = true;
            DWORD x = 0xFFFFFFFFu;
            if (v == 0)
                x = le(4, 4, &ok);
            else if (v == 1)
                x = le(8, 2, &ok);
            else if (v >= 2 && v <= 8)
                x = le(8 + static_cast<int>(v), 1, &ok);
            else if (v >= 9 && v <= 12 && !shortAnswer) {
                // Offset and width for addresses 9 to 12: address 10 reads four bytes from 18,
                // address 12 three bytes from 26.
                static const int kOff[4] = {17, 18, 22, 26}, kWidth[4] = {1, 4, 4, 3};
                x = le(kOff[v - 9], kWidth[v - 9], &ok);
            } else
                ok = false;
            if (!ok) x = 0xFFFFFFFFu;
            rec.vValue.ulVal = x;
            Deliver(item, rec, ok ? kHartQualityGood : kHartQualityConfigError, m_ftResult);
        }
    } else if (status == kHartStatusOk && record) {
        bool ok = true;
        // Element 0 is the byte at offset 3; after that, element k + 1 is the field an item with
        // address k reads. Address 2 and element 3 are both the byte at 10.
        std::vector<DWORD> r = {le(3, 1, &ok), le(4, 4, &ok), le(8, 2, &ok)};
        for (int i = 10; i <= 16; ++i) r.push_back(le(i, 1, &ok));
        if (!shortAnswer) {
            r.insert(r.end(), {le(17, 1, &ok), le(18, 4, &ok), le(22, 4, &ok), le(26, 3, &ok)});
        }
        // One missing field keeps the whole array from being stored.
        if (ok) hart_command::SetUI4Array(*record->vResult[0].Get(), r);
    }
    if (quality) *quality = q;
    const LONG s = FinishPolled(status, q, retry, true);
    if (record) record->nDeviceStatus = s;
    return s;
}

// The number is three bytes at offset 4, highest byte first, unlike the fields of command 48: 01
// 02 03 gives 66051. If they are missing, items get zero with the config error quality.
LONG CHartQuery::DecodeCmd16(WORD* quality, LONG transport, BOOL* retry, DeviceRequest* record) {
    WORD q = kHartQualityCommFailure;
    LONG status = CheckResponse(&q, transport, FALSE, FALSE);
    if (status == kHartStatusOk) {
        const bool carried = Carries(4, 3);
        const BYTE* p = ResponseAt(4);
        const DWORD number = carried ? (DWORD(p[0]) << 16) | (DWORD(p[1]) << 8) | p[2] : 0;
        if (GetItemCount() > 0) {
            for (const auto& [slot, item] : Items()) {
                if (!item) continue;
                CItemValue& rec = FreshRecord(item);
                if (carried) rec.vValue.ulVal = number;
                Deliver(item, rec, carried ? kHartQualityGood : kHartQualityConfigError,
                        m_ftResult);
            }
        } else if (record) {
            // A device operation gets no item quality, so a short answer is turned into a status.
            // This happens before FinishPolled, which then handles it as a failure.
            if (carried)
                hart_command::SetUI4(*record->vResult[0].Get(), number);
            else
                status = SetStatus(kHartStatusTooShort);
        }
    }
    if (quality) *quality = q;
    const LONG s = FinishPolled(status, q, retry, false);
    if (record) record->nDeviceStatus = s;
    return s;
}

// Unlike FinishPolled, this leaves the item qualities alone, after a failed write too.
LONG CHartQuery::DecodeWriteAck(WORD* quality, LONG transport, BOOL* retry) {
    BOOL dummy = FALSE;
    if (!retry) retry = &dummy;
    WORD q = kHartQualityCommFailure;
    const LONG status = CheckResponse(&q, transport, FALSE, FALSE);
    if (status == kHartStatusOk) {
        q = kHartQualityGood;
        *retry = FALSE;
    } else if (*retry) {
        *retry = EvaluateStatus();
    } else {
        *retry = FALSE;
        ResetCount(TRUE);
    }
    if (quality) *quality = q;
    return SetStatus(status);
}

// On success no item value or quality is changed; on failure FinishPolled marks the items unless a
// retry is pending.
LONG CHartQuery::DecodeAck(WORD* quality, LONG transport, BOOL* retry) {
    WORD q = kHartQualityCommFailure;
    const LONG status = CheckResponse(&q, transport, FALSE, FALSE);
    if (status == kHartStatusOk) q = kHartQualityGood;
    if (quality) *quality = q;
    return FinishPolled(status, q, retry, false);
}

// Commands 48 and 16 run without a record here, so their results go to items alone. A function
// code that is not listed is handled as a plain acknowledgement.
LONG CHartQuery::DecodePolled(WORD* quality, LONG transport, BOOL* retry) {
    switch (m_nFunctionCode) {
        case 133:
        case 134:
            return DecodeRegisterWindow(quality, transport, retry);
        case 200:
        case 201:
            return DecodeRegisterRead(quality, transport, retry);
        case 3:
            return DecodeCmd3(quality, transport, retry);
        case 9:
            return DecodeCmd9(quality, transport, retry);
        case 33:
            return DecodeCmd33(quality, transport, retry);
        case 48:
            return DecodeCmd48(quality, transport, retry);
        case 16:
            return DecodeCmd16(quality, transport, retry);
        case 135:
        case 136:
        case 137:
        case 202:
            return DecodeWriteAck(quality, transport, retry);
        default:
            return DecodeAck(quality, transport, retry);
    }
}

// Writes ackCondition as 1 or 0 into items, which need address 0 and type VT_UI4. One item that
// breaks this spoils the set: SetItemsStatus marks the items, and q stays bad for those that
// follow. With several such items the last one decides between status 2 (address) and 3 (type).
LONG CHartQuery::EvaluateIds(BOOL ackCondition) {
    m_bChanged = FALSE;
    LONG status = 0;
    WORD q = kHartQualityGood;
    for (const auto& [slot, item] : Items()) {
        if (!item) continue;
        CItemValue& rec = item->GetValueRecord();
        if (item->GetAddressValue() != 0) {
            rec.wQuality = kHartQualityCommFailure;
            SetItemsStatus(kHartQualityCommFailure);
            q = kHartQualityCommFailure;
            status = 2;
        } else if (item->GetVarType() == VT_UI4) {
            FreshRecord(item).vValue.ulVal = ackCondition ? 1 : 0;
            Deliver(item, rec, q, m_ftResult);
        } else {
            rec.wQuality = kHartQualityCommFailure;
            SetItemsStatus(kHartQualityCommFailure);
            q = kHartQualityCommFailure;
            status = 3;
        }
    }
    return SetStatus(status);
}

// Keeps the distance between two successive slot 0 stamps in whole seconds as m_dwUpdateTime.
// Stamps count 1/32 ms, so 32000 make one second.
void CHartQuery::EvaluateCmd9Slot0UpdateTime(BOOL skip) {
    if (skip) return;
    // The last four data bytes of the answer.
    const int n = GetResponseByteCount();
    if (n < 6 || !Carries(n - 2, 4)) return;
    const ULONGLONG now = Read32(ResponseAt(n - 2), FALSE);
    const ULONGLONG old = m_dwLastSlot0TimeStamp;
    constexpr ULONGLONG kMinute = 1920000;     // 60 s in 1/32 ms
    constexpr ULONGLONG kDay = 2764800000ULL;  // 86400 s in 1/32 ms
    ULONGLONG d = 0;
    // A stamp more than 60 s back is taken as a new day, a smaller step back as wrong order. From
    // 2764768000 (86399 s) to 32000 (1 s) the distance is 64000, or 2 s. The 64-bit types keep now
    // + kDay from overflowing.
    if (old <= now) {
        d = now - old;
    } else if (old > now + kMinute) {
        // The device's clock passed midnight.
        d = (now + kDay - old) & 0xFFFFFFFFULL;
        Env().logs.Debug(2,
                         "EvaluateCmd9Slot0UpdateTime, Old timestamp larger than new timestamp. "
                         "Device Id: %u \t Old TS: %u \t New TS: %u \t Diff: %d ms \t New Update "
                         "Time %d ms ",
                         m_dwAddress, static_cast<unsigned>(old), static_cast<unsigned>(now),
                         static_cast<int>((old - now) / 32), static_cast<int>(d / 32));
    } else {
        d = old - now;
        // 512000 units are 16 s; smaller steps back are not logged.
        if (d > 512000) {
            Env().logs.Error(
                "Cmd9 time stamp in wrong order for device of Type: %d with Device ID: %u. "
                "Update Time: %d sec ",
                static_cast<int>(m_nHartDeviceType), m_dwAddress, static_cast<int>(d / 32000));
        }
    }
    // Every move of the stamp sets the distance, short ones too: a long outage must not leave
    // the values stale for good once the device answers at its pace again.
    if (old != 0 && d != 0) m_dwUpdateTime = static_cast<DWORD>(d / 32000);
    // Stored last because the distance needs the former stamp. A zero there means no earlier
    // stamp, so the first answer leaves m_dwUpdateTime as it is.
    m_dwLastSlot0TimeStamp = static_cast<DWORD>(now);
    if (IsUpdateTimeExceeded()) SetItemsStatus(kHartQualityCommFailure);
}
