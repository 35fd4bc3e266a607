// Poll and write blocks: items merged into a query's block of registers or inputs and taken
// out again, within the limits the device's driver sets.
#include <algorithm>

#include "platform/com/comptr.h"
#include "servers/busgate/modbus_query.h"
#include "servers/common/driver_loader.h"
#include "servers/framework/items.h"

// Grows and shrinks the block of registers or inputs that one query covers, keeping the request
// frame in step with it. A merge first checks device, function and the driver's limits, and
// changes the query only when all have passed, so a refused item leaves it as it was. Start and
// end register are both part of the block; count and frame fields are derived from them and have
// to be rewritten after each change. Removing a poll item computes the bounds afresh from the
// items left. Write blocks also carry encoded values and grow only at their edges, without gaps.
bool CModbusQuery::SameDevice(const CDevDef* item) const {
    return item && item->GetDeviceAddress() == m_dwAddress &&
           item->GetDeviceType() == m_wDeviceType && FunctionOfItem(item) == m_nFunctionCode;
}

// Fails when there is no driver, when it cannot give boundaries or when its maximum is not
// positive; the out values are then left alone. Callers refuse the merge in that case.
bool CModbusQuery::DriverLimits(LONG reg, LONG fc, LONG* lower, LONG* upper, LONG* maximum,
                                LONG* extended) const {
    const CDeviceInfo* driver =
        m_pEnv && m_pEnv->driverOf ? m_pEnv->driverOf(m_wDeviceType) : nullptr;
    if (!driver) return false;
    LONG flag = 0;
    if (FAILED(driver->IsModbusExRegMatchReq(&flag))) flag = 0;
    // The bounds start at the full LONG range, so a driver that leaves them alone sets no limit.
    // The maximum starts at -1 and so has to come from the driver.
    LONG lo = LONG(0x80000000u), hi = 0x7FFFFFFF, max = -1;
    if (FAILED(driver->GetModbusBoundaries(reg, fc, &lo, &hi, &max)) || max <= 0) return false;
    // Whatever the driver allows, one frame carries no more than its byte count can say.
    *maximum = std::min(max, fc == 2 ? kMaxFrameBits : kMaxFrameRegisters);
    *lower = lo;
    *upper = hi;
    if (extended) *extended = flag;
    return true;
}

// Expects the new start and end register to be set already. Serves poll blocks only, since it
// works out the length of a read reply.
void CModbusQuery::RewriteBlock() {
    m_nRegisterCount = LONG(m_wEndRegister) - LONG(m_wStartRegister) + 1;
    Put16(2, m_wStartRegister);
    Put16(4, DWORD(m_nRegisterCount));
    // The 5 is address, function, byte count and two CRC bytes. Ten inputs need 5 + 1 + 1 = 7
    // bytes, ten registers 2 * 10 + 5 = 25.
    if (m_nFunctionCode == 2)
        m_dwExpectedLength = DWORD(5 + m_nRegisterCount / 8 + (m_nRegisterCount % 8 ? 1 : 0));
    else
        m_dwExpectedLength = DWORD(2 * m_nRegisterCount + 5);
}

BOOL CModbusQuery::MergeBitItem(CDevDef* item, WORD slot) {
    return m_nFunctionCode == 2 && MergeRegisterItem(item, slot);
}

// Takes an item into a poll block if it belongs to the same device and function and has the same
// update period; a block is polled at one interval.
BOOL CModbusQuery::MergeRegisterItem(CDevDef* item, WORD slot) {
    const LONG fc = FunctionOfItem(item);
    if (fc == 0 || !SameDevice(item) ||
        DWORD(item->GetItemDef().GetUpdatePeriod()) != m_dwNormalInterval)
        return FALSE;
    const LONG r = item->GetRegisterNumber();
    // The register is in the block already, so the item counts as polled without being stored; the
    // map keeps the item it has. The range test keeps a number cut to 16 bits from matching a
    // foreign register.
    if (m_items.count(WORD(r)) && r >= 0 && r <= 0xFFFF) {
        SetQueryChanged();
        return TRUE;
    }
    LONG lower = 0, upper = 0, maximum = 0, extended = 0;
    if (!DriverLimits(r, fc, &lower, &upper, &maximum, &extended)) return FALSE;
    const LONG n = fc == 2 ? 1 : RegisterSpan(item);
    const LONG last = r + n - 1;
    if (r < 0 || last > 0xFFFF) return FALSE;
    LONG s = m_wStartRegister, e = m_wEndRegister;
    if (extended && fc == 2) {
        if (r == s + 1)
            e = std::max(e, r);
        else if (r == s - 1)
            s = r;
        else
            return FALSE;
        if (e - s + 1 > maximum) return FALSE;
    } else if (r >= s) {
        // Gaps are allowed and get read along: with block 100 to 109, an item of two registers at
        // 115 makes 116 - 100 + 1 = 17 registers, which must not exceed the maximum.
        if (last - s + 1 > maximum) return FALSE;
        if (extended && (s < lower || last > upper)) return FALSE;
        e = std::max(e, last);
    } else {
        // An item below the start can also reach past the old end. Block 10 to 10 and four
        // registers from 8 give 8 to 11, hence the larger of both ends.
        if (std::max(e, last) - r + 1 > maximum) return FALSE;
        if (extended && (r < lower || e > upper)) return FALSE;
        s = r;
        e = std::max(e, last);
    }
    AddItem(slot, WORD(r), item);
    m_wStartRegister = WORD(s);
    m_wEndRegister = WORD(e);
    RewriteBlock();
    SetQueryChanged();
    return TRUE;
}

BOOL CModbusQuery::RemoveBitItem(CDevDef* item, BOOL* empty) {
    return m_nFunctionCode == 2 && RemoveRegisterItem(item, empty);
}

BOOL CModbusQuery::RemoveRegisterItem(CDevDef* item, BOOL* empty) {
    BOOL dummy = FALSE;
    if (!empty) empty = &dummy;
    *empty = FALSE;
    // Also turns away a null item, so the pointer can be used from here on.
    if (!SameDevice(item)) return FALSE;
    const LONG r = item->GetRegisterNumber();
    auto it = m_items.find(WORD(r));
    // Only the item the block holds leaves it: another item of the same register that was
    // counted as polled here must not take the held one's reference with it.
    if (r < 0 || r > 0xFFFF || it == m_items.end() || it->second != item) return FALSE;
    RemoveItem(WORD(r), nullptr);
    *empty = TRUE;
    if (!m_items.empty()) {
        *empty = FALSE;
        // Starting values that the first item replaces. With items at 10 (two registers) and 20
        // left, the block is 10 to 20; once 20 goes too, it shrinks to 10 to 11.
        LONG s = 0xFFFF, e = 0;
        for (const auto& [reg, held] : m_items) {
            const LONG n = m_nFunctionCode == 2 || !held ? 1 : RegisterSpan(held);
            s = std::min<LONG>(s, reg);
            e = std::max<LONG>(e, reg + n - 1);
        }
        m_wStartRegister = WORD(s);
        m_wEndRegister = WORD(e);
        RewriteBlock();
    }
    SetQueryChanged();
    return TRUE;
}

// Writes the item's pending value to d in frame form. The size is compared with room before
// anything is written, and success means that exactly that many bytes were encoded.
HRESULT CModbusQuery::EncodeWriteValue(const CDevDef* item, BYTE* d, LONG room) {
    if (!item || !d) return E_INVALIDARG;
    hv::Variant value;
    HRESULT hr = item->GetWriteValue(*value.Get());
    if (FAILED(hr)) return hr;
    const CItemDef& def = item->GetItemDef();
    const LONG size = VarTypeSize(item->GetVarType(), def.GetDataType());
    if (size <= 0 || size > room) return DISP_E_TYPEMISMATCH;
    if (EncodeValue(d, *value.Get(), item->GetVarType(), def.GetDataType(), def.IsWordSwapped()) ==
        size)
        return S_OK;
    // A number outside the item's type says on which side it left the range.
    hv::Variant number;
    if (SUCCEEDED(VariantChangeType(number.Get(), value.Get(), 0, VT_R8))) {
        if (number->dblVal > item->GetMaxValue()) return KVR_E_WRITE_VALUE_ABOVE;
        if (number->dblVal < item->GetMinValue()) return KVR_E_WRITE_VALUE_BELOW;
    }
    return DISP_E_TYPEMISMATCH;
}

bool CModbusQuery::EncodeWriteValues() {
    bool all = true;
    for (const auto& [reg, item] : m_items) {
        if (!item) continue;
        // Values follow seven header bytes: address, function, start, count and byte count. An
        // item three registers past the start goes to 7 + 6 = 13. The room passed on leaves two
        // bytes for the CRC.
        const LONG offset = 7 + 2 * (LONG(reg) - LONG(m_wStartRegister));
        // An item outside the block has no place in the request.
        if (reg < m_wStartRegister || reg > m_wEndRegister ||
            FAILED(EncodeWriteValue(item, m_request + offset, LONG(kBufferSize) - 2 - offset)))
            all = false;
    }
    return all;
}

BOOL CModbusQuery::MergeWriteItem(CDevDef* item) {
    if (!item || m_nFunctionCode != 16 || item->GetDeviceAddress() != m_dwAddress ||
        item->GetDeviceType() != m_wDeviceType)
        return FALSE;
    const LONG r = item->GetRegisterNumber();
    if (r >= 0 && r <= 0xFFFF && m_items.count(WORD(r))) return TRUE;
    LONG lower = 0, upper = 0, maximum = 0;
    if (!DriverLimits(r, 16, &lower, &upper, &maximum, nullptr)) return FALSE;
    maximum = std::min(maximum, kMaxWriteRegisters);
    // A value that cannot be encoded never joins a block (it would go out as zeros).
    BYTE scratch[kBufferSize];
    if (FAILED(EncodeWriteValue(item, scratch, LONG(sizeof scratch)))) return FALSE;
    const LONG n = RegisterSpan(item);
    const LONG s = m_wStartRegister, e = m_wEndRegister;
    if (r < 0 || r + n - 1 > 0xFFFF) return FALSE;
    // The item must touch the block, as a gap would write registers no item has a value for. With
    // block 10 to 13, two registers fit at 8 (8 + 2 = 10) or at 14, but not at 15.
    if (r + n == s && e - r + 1 <= maximum)
        m_wStartRegister = WORD(r);
    else if (r == e + 1 && (r + n - 1) - s + 1 <= maximum)
        m_wEndRegister = WORD(r + n - 1);
    else
        return FALSE;
    AddItem(0, WORD(r), item);
    // Not done by RewriteBlock, because the reply to a block write has a fixed length and does not
    // grow with the count.
    m_nRegisterCount = LONG(m_wEndRegister) - LONG(m_wStartRegister) + 1;
    Put16(2, m_wStartRegister);
    Put16(4, DWORD(m_nRegisterCount));
    // The byte count is a single byte, so it can hold no more than 127 registers.
    m_request[6] = BYTE(2 * m_nRegisterCount);
    // All values are encoded again, since growing at the front moves every earlier one to a new
    // offset.
    EncodeWriteValues();  // every value held was encoded before
    // Seven header bytes and two for the CRC: five registers make 19 bytes.
    m_dwRequestLength = DWORD(2 * m_nRegisterCount + 9);
    SetQueryChanged();
    return TRUE;
}
