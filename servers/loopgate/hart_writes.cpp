// HART register write requests: the growing 202 block and the fixed writes 135, 136, 137, and
// the device's message and long tag written with their own commands.
#include "servers/loopgate/hart_writes.h"

#include <algorithm>
#include <cstring>

#include "platform/com/comptr.h"
#include "servers/common/reg_types_map.h"
#include "servers/framework/items.h"
#include "servers/loopgate/hart_commands.h"
#include "servers/loopgate/hart_merge.h"

namespace {

// The address is cut to 16 bits. Sums made from the result are wider integers, so register 65535
// plus one compares as 65536 and cannot match register 0.
WORD RegisterOf(const CDevDef* item) {
    return static_cast<WORD>(item->GetAddressValue());
}

}  // namespace

// Encodes the item's pending write value at position, which counts from the start of the buffer:
// callers add kHartPreambleArea themselves.
BOOL CHartQuery::WriteRegisterValue(CDevDef* item, int position) {
    hv::Variant value;
    if (!item || FAILED(item->GetWriteValue(*value.Put()))) return FALSE;
    const VARTYPE vt = item->GetVarType();
    if (value.Type() != vt && FAILED(value.ChangeType(vt))) return FALSE;
    const CItemDef& def = item->GetItemDef();
    const LONG size = HartItemSize(item);
    // An item without a size fails before anything is encoded; after that only a WriteValue result
    // equal to the item's full size counts as success.
    return size > 0 &&
           WriteValue(*value.Get(), def.IsWordSwapped(), position, def.GetDataType()) == size;
}

// Starts a 202 block with a single item, which MatchRegisterWrite can grow afterwards. The check
// ahead of Reset leaves an existing request untouched. A value that cannot be encoded returns
// FALSE after Reset and before AddItem, so the object then holds no finished request.
BOOL CHartQuery::CreateRegisterWrite(CDevDef* item, DWORD deviceId, LONG manufacturerId,
                                     LONG deviceType, LONG preambles) {
    if (!item || HartItemRegisters(item) <= 0) return FALSE;
    Reset();
    StoreIdentity(kHartWriteBlock, deviceId, manufacturerId, deviceType, preambles,
                  item->GetDeviceAddress(), item->GetDeviceType());
    m_bAddressKnown = deviceId != 0;
    ResetCount(TRUE);
    m_wStartRegister = RegisterOf(item);
    m_nCount = HartItemRegisters(item);
    m_nExtraValue = item->GetItemDef().GetFamilyConstant();
    m_dwExpectedLength = 13;
    m_nExpectedByteCount = 6;
    WriteHeaderBytes();
    UpdateRegisterHeader();
    // Register values of a 202 frame start at frame offset 12. The four bytes ahead of them are
    // the 4 in the byte count 2 * count + 4, so a first item of two registers gives 8.
    if (!WriteRegisterValue(item, kHartPreambleArea + 12)) return FALSE;
    // The stop register is inclusive: start 100 with two registers gives 101.
    m_wStopRegister = static_cast<WORD>(m_wStartRegister + m_nCount - 1);
    AddItem(0, RegisterOf(item), item);
    SetQueryChanged();
    return TRUE;
}

// Takes the item into this block when it borders directly on either end. On FALSE the range and
// the item list are what they were before the call, so the block can still be used without the
// item.
BOOL CHartQuery::MatchRegisterWrite(CDevDef* item, LONG maxRegisters) {
    if (m_nFunctionCode != kHartWriteBlock || !SameDevice(item)) return FALSE;
    const WORD reg = RegisterOf(item);
    // A register already in the block counts as matched and its bytes are left alone. This has to
    // come before the adjacency tests, which such an item would fail.
    if (GetItem(reg)) return TRUE;
    if (!DeviceTypeKnown()) return FALSE;
    Env().logs.Debug(2, "Found Addr=%u Cmd202", m_dwAddress);
    Env().logs.Debug(2, "(Cmd202) Try to match StartReg=%d, StopReg=%d and Register=%d",
                     m_wStartRegister, m_wStopRegister, reg);
    Env().logs.Debug(2, "(Cmd202) Devicetype found %d", m_wDeviceType);
    Env().logs.Debug(2, "(Cmd202) Maxnum registers %d", static_cast<int>(maxRegisters));
    const LONG n = HartItemRegisters(item);
    if (n <= 0) return FALSE;
    const LONG r = reg, start = m_wStartRegister, stop = m_wStopRegister;
    LONG newStart = start, newStop = stop;
    // With a block of 100..103 and maxRegisters 6, a two-register item at 98 fits in front (98 + 2
    // == 100 and 103 < 104) and one at 104 fits behind (105 < 106). With maxRegisters 5 both are
    // refused.
    if (r + n == start && stop < r + maxRegisters) {
        newStart = r;
    } else if (r == stop + 1 && r + n - 1 < start + maxRegisters) {
        newStop = r + n - 1;
    } else {
        return FALSE;
    }
    // This limit holds even when the caller's maxRegisters is larger: 125 registers give byte
    // count 254, while 126 would give 256. The second test keeps the stop register from wrapping
    // when it is narrowed to a WORD.
    if (newStop - newStart + 1 > kHartMaxWriteBlockRegisters || newStop > 0xFFFF) return FALSE;
    // The new value must fit before the block takes the item.
    const WORD oldStart = m_wStartRegister, oldStop = m_wStopRegister;
    const LONG oldCount = m_nCount;
    m_wStartRegister = static_cast<WORD>(newStart);
    m_wStopRegister = static_cast<WORD>(newStop);
    m_nCount = newStop - newStart + 1;
    bool ok = WriteRegisterValue(item, kHartPreambleArea + 12 + 2 * (r - newStart));
    // Offsets count from the first register, so growing downwards moves the older values. When 98
    // joins a block starting at 100, its value takes offset 12 and the value of 100 goes from 12
    // to 16. The older values are therefore encoded again from their items.
    for (const auto& [slot, it] : Items()) {
        if (!ok) break;
        if (it)
            ok = WriteRegisterValue(it, kHartPreambleArea + 12 + 2 * (RegisterOf(it) - newStart));
    }
    // The attempt may already have overwritten older values, so restoring the range is not enough:
    // the items still listed are encoded again at their old offsets. The new item was not added
    // yet, and the header was not updated.
    if (!ok) {
        m_wStartRegister = oldStart;
        m_wStopRegister = oldStop;
        m_nCount = oldCount;
        for (const auto& [slot, it] : Items())
            if (it)
                WriteRegisterValue(it, kHartPreambleArea + 12 + 2 * (RegisterOf(it) - oldStart));
        return FALSE;
    }
    Env().logs.Debug(2, "(Cmd202)Match for Reg=%d \n", reg);
    // The item is listed only once all values are in place; the header is then brought into line
    // with the grown range.
    AddItem(0, reg, item);
    UpdateRegisterHeader();
    Env().logs.Debug(2, "New formatted query , StartReg=%d Querylen=%u StopReg=%d, NumReg=%d ",
                     m_wStartRegister, m_dwRequestLength, m_wStopRegister, m_nCount);
    SetQueryChanged();
    return TRUE;
}

// The data type alone selects the command. 0 means that no text command applies and also covers a
// null item, which CreateUniversalTextWrite relies on before it uses the pointer.
LONG CHartQuery::UniversalTextCommand(const CDevDef* item) {
    if (!item) return 0;
    switch (item->GetItemDef().GetDataType()) {
        case kRegTypePCKSTR24:
            return kHartWriteMessage;
        case kRegTypeSTR32:
            return kHartWriteLongTag;
        default:
            return 0;
    }
}

// The text goes to BuildTableCommand as a BSTR argument instead of through WriteRegisterValue. The
// register range and the item are recorded afterwards, so the request can be tied to its item by
// register as in the other writes.
BOOL CHartQuery::CreateUniversalTextWrite(CDevDef* item, DWORD deviceId, LONG manufacturerId,
                                          LONG deviceType, LONG preambles) {
    const LONG command = UniversalTextCommand(item);
    if (command == 0) return FALSE;
    DeviceRequest request;
    if (FAILED(item->GetWriteValue(*request.vArgument.Put()))) return FALSE;
    if (request.vArgument.Type() != VT_BSTR && FAILED(request.vArgument.ChangeType(VT_BSTR)))
        return FALSE;
    if (!BuildTableCommand(command, &request, deviceId, manufacturerId, deviceType, preambles))
        return FALSE;
    m_wStartRegister = m_wStopRegister = RegisterOf(item);
    m_nCount = HartItemRegisters(item);
    m_nExtraValue = item->GetItemDef().GetFamilyConstant();
    AddItem(0, RegisterOf(item), item);
    return TRUE;
}

namespace {
struct FixedWrite {
    LONG functionCode;
    LONG registers;
    BYTE byteCount;
};
}  // namespace

// Shared builder of commands 135, 136 and 137. The setup callback resets the request, so the
// entries are checked completely before it runs, and refused entries leave the request as it was.
// If a value fails to encode later, stop is not called and the request stays unfinished.
static BOOL CreateFixedWrite(
    CHartQuery& q, const FixedWrite& w, DWORD queryAddress, DWORD deviceId, CDevDef* const* entries,
    int count, LONG manufacturerId, LONG deviceType, LONG preambles,
    const std::function<void(LONG, DWORD, LONG, LONG, LONG, DWORD, WORD, WORD, LONG, LONG, BYTE)>&
        setup,
    const std::function<BOOL(CDevDef*, int)>& write, const std::function<void(WORD)>& stop) {
    if (!entries || count < 1 || !entries[0]) return FALSE;
    // The entries must fill the request exactly: a register no entry covers is not written
    // with a filler.
    LONG covered = 0;
    for (int i = 0; i < count; ++i) {
        if (!entries[i] || HartItemRegisters(entries[i]) <= 0) return FALSE;
        // Entries must come in ascending order without gaps: after an item at 200 with two
        // registers the next one has to start at 202.
        if (i > 0 && RegisterOf(entries[i]) !=
                         RegisterOf(entries[i - 1]) + HartItemRegisters(entries[i - 1]))
            return FALSE;
        covered += HartItemRegisters(entries[i]);
    }
    // Command 136 accepts one two-register item or two one-register items. A lone one-register
    // item covers 1 of 2 and is refused.
    if (covered != w.registers) return FALSE;
    (void)q;
    setup(w.functionCode, deviceId, manufacturerId, deviceType, preambles, queryAddress,
          entries[0]->GetDeviceType(), RegisterOf(entries[0]), w.registers,
          entries[0]->GetItemDef().GetFamilyConstant(), w.byteCount);
    // Values start at offset 10, behind the start register at 8 and 9, and each register takes two
    // bytes.
    int position = kHartPreambleArea + 10;
    for (int i = 0; i < count; ++i) {
        if (!write(entries[i], position)) return FALSE;
        position += 2 * HartItemRegisters(entries[i]);
    }
    CDevDef* last = entries[count - 1];
    stop(static_cast<WORD>(RegisterOf(last) + HartItemRegisters(last) - 1));
    return TRUE;
}

namespace {
// The last number is the byte count, two bytes for the start register plus two per register: 1
// gives 4, 2 gives 6 and 10 gives 22.
constexpr FixedWrite kWriteOne{kHartWriteOne, 1, 4};
constexpr FixedWrite kWritePair{kHartWritePair, 2, 6};
constexpr FixedWrite kWriteTen{kHartWriteTen, kHartWriteTenRegisters, 22};
}  // namespace

void CHartQuery::BeginFixedWrite(LONG functionCode, DWORD deviceId, LONG manufacturerId,
                                 LONG deviceType, LONG preambles, DWORD address, WORD typeIndex,
                                 WORD start, LONG registers, LONG family, BYTE byteCount) {
    Reset();
    StoreIdentity(functionCode, deviceId, manufacturerId, deviceType, preambles, address,
                  typeIndex);
    m_bAddressKnown = deviceId != 0;
    m_wStartRegister = start;
    m_nCount = registers;
    // A long HART frame has eight bytes ahead of its data and one check byte behind it, hence the
    // 9. Command 135 with byte count 4 makes 13.
    m_dwRequestLength = static_cast<DWORD>(9 + byteCount);
    m_dwExpectedLength = 18;
    m_nExpectedByteCount = 4;
    m_nExtraValue = family;
    WriteHeaderBytes();
    Frame()[7] = byteCount;
    CHartFrame::Write16(Frame() + 8, start);
}

// Writes up to two registers of an item, starting offset registers into it. An item of five
// registers is covered by offsets 0, 2 and 4, which use commands 136, 136 and 135. An offset
// outside the item is refused before the request is reset.
BOOL CHartQuery::CreateWriteRegisterPart(DWORD queryAddress, DWORD deviceId, CDevDef* item,
                                         LONG offset, bool carriesItem, LONG manufacturerId,
                                         LONG deviceType, LONG preambles) {
    const LONG total = item ? HartItemRegisters(item) : 0;
    if (total <= 0 || offset < 0 || offset >= total) return FALSE;
    const LONG registers = std::min<LONG>(2, total - offset);
    const FixedWrite& w = registers == 2 ? kWritePair : kWriteOne;
    BeginFixedWrite(w.functionCode, deviceId, manufacturerId, deviceType, preambles, queryAddress,
                    item->GetDeviceType(), static_cast<WORD>(RegisterOf(item) + offset), registers,
                    item->GetItemDef().GetFamilyConstant(), w.byteCount);
    // The whole value goes in first, then this part's registers move to the request's data.
    if (!WriteRegisterValue(item, kHartPreambleArea + 10)) return FALSE;
    // Offset 2 with two registers copies bytes 14..17 to 10..13. At offset 1 source and target
    // overlap (12..15 to 10..13), so this must stay a memmove.
    std::memmove(Frame() + 10, Frame() + 10 + 2 * offset, static_cast<size_t>(2 * registers));
    // The item is filed under the first register of this part, which differs from the item's own
    // register when offset is above 0.
    if (carriesItem) AddItem(0, static_cast<WORD>(RegisterOf(item) + offset), item);
    m_wStopRegister = static_cast<WORD>(m_wStartRegister + registers - 1);
    SetQueryChanged();
    return TRUE;
}

// The macro picks up queryAddress, deviceId, entries and the other arguments by name, so the
// functions using it must keep these parameter names. An item is added only after its value was
// encoded, and the query is marked changed only at the very end.
#define HV_FIXED_WRITE(spec, n)                                                                 \
    CreateFixedWrite(                                                                           \
        *this, spec, queryAddress, deviceId, entries, n, manufacturerId, deviceType, preambles, \
        [this](LONG fc, DWORD id, LONG mfr, LONG type, LONG pre, DWORD address, WORD index,     \
               WORD start, LONG registers, LONG family, BYTE byteCount) {                       \
            BeginFixedWrite(fc, id, mfr, type, pre, address, index, start, registers, family,   \
                            byteCount);                                                         \
        },                                                                                      \
        [this](CDevDef* item, int position) {                                                   \
            if (!WriteRegisterValue(item, position)) return FALSE;                              \
            AddItem(0, RegisterOf(item), item);                                                 \
            return TRUE;                                                                        \
        },                                                                                      \
        [this](WORD stop) {                                                                     \
            m_wStopRegister = stop;                                                             \
            SetQueryChanged();                                                                  \
        })

// The count is fixed at 1, so only entries[0] is read, and it must be exactly one register long.
BOOL CHartQuery::CreateWriteRegister(DWORD queryAddress, DWORD deviceId, CDevDef* const* entries,
                                     LONG manufacturerId, LONG deviceType, LONG preambles) {
    return HV_FIXED_WRITE(kWriteOne, 1);
}

BOOL CHartQuery::CreateWriteRegisterPair(DWORD queryAddress, DWORD deviceId,
                                         CDevDef* const* entries, int count, LONG manufacturerId,
                                         LONG deviceType, LONG preambles) {
    return HV_FIXED_WRITE(kWritePair, count);
}

BOOL CHartQuery::CreateWriteRegisterBlock(DWORD queryAddress, DWORD deviceId,
                                          CDevDef* const* entries, int count, LONG manufacturerId,
                                          LONG deviceType, LONG preambles) {
    return HV_FIXED_WRITE(kWriteTen, count);
}
#undef HV_FIXED_WRITE

// Tells whether the leading entries suit command 136 and puts the number to use into *n. One
// four-byte item is enough alone; otherwise two two-byte items of the same device must lie on
// consecutive registers. On FALSE *n is 0.
BOOL CHartQuery::FindRegisterPair(CDevDef* const* entries, int count, int* n) {
    int dummy = 0;
    if (!n) n = &dummy;
    *n = 0;
    if (!entries || count < 1 || !entries[0]) return FALSE;
    const LONG first = HartItemSize(entries[0]);
    if (first == 4) {
        *n = 1;
        return TRUE;
    }
    if (first == 2 && count >= 2 && entries[1] && HartItemSize(entries[1]) == 2 &&
        entries[1]->GetDeviceAddress() == entries[0]->GetDeviceAddress() &&
        RegisterOf(entries[1]) == RegisterOf(entries[0]) + 1) {
        *n = 2;
        return TRUE;
    }
    return FALSE;
}

BOOL CHartQuery::FindRegisterBlock(CDevDef* const* entries, int count, int* n) {
    int dummy = 0;
    if (!n) n = &dummy;
    *n = 0;
    if (!entries || count < 1 || !entries[0]) return FALSE;
    // A block is the ten registers of command 137, all of them covered. The device block at
    // 65000 is only six registers long; written with 137 the other four would be overwritten,
    // so it is left to the smaller writes.
    if (count < 5) {
        *n = 2;
        // Here *n is 2 although the answer is FALSE, so *n counts the entries of a block only
        // together with TRUE.
        return FALSE;
    }
    const LONG L = kHartWriteTenRegisters - 1;
    const LONG first = RegisterOf(entries[0]);
    if (HartItemRegisters(entries[0]) <= 0) return FALSE;
    for (int i = 1; i < count; ++i) {
        CDevDef* prev = entries[i - 1];
        CDevDef* e = entries[i];
        if (!e || HartItemRegisters(e) <= 0 || e->GetDeviceAddress() != prev->GetDeviceAddress())
            return FALSE;
        const LONG r = RegisterOf(e);
        if (r != RegisterOf(prev) + HartItemRegisters(prev) || r > first + L) return FALSE;
        const LONG last = r + HartItemRegisters(e) - 1;
        // The block must end exactly on the tenth register. Five two-register items from 100 on
        // reach 109 at i = 4, so *n becomes 5 and later entries are not looked at. An item
        // covering 109 and 110 steps over the end, and the search fails.
        if (last == first + L) {
            *n = i + 1;
            return TRUE;
        }
    }
    return FALSE;
}
