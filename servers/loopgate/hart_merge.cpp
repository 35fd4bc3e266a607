// Items merged into polled HART queries and taken out again.
#include "servers/loopgate/hart_merge.h"

#include <algorithm>

#include "servers/framework/items.h"

namespace {

WORD RegisterOf(const CDevDef* item) {
    return static_cast<WORD>(item->GetAddressValue());
}

LONG SubOf(const CDevDef* item) {
    return item->GetItemDef().GetSubAddress();
}

LONG KindOf(const CDevDef* item) {
    return item->GetItemDef().GetRegisterKind();
}

// The command that reads the item's register kind: `input` or `holding`, -1 for another kind.
LONG CommandFor(const CDevDef* item, LONG input, LONG holding) {
    const LONG kind = KindOf(item);
    return kind == kHartKindInput ? input : kind == kHartKindHolding ? holding : -1;
}

DWORD PeriodOf(const CDevDef* item) {
    return static_cast<DWORD>(item->GetItemDef().GetUpdatePeriod());
}

}  // namespace

LONG HartItemSize(const CDevDef* item) {
    return VarTypeSize(item->GetVarType(), item->GetItemDef().GetDataType());
}

LONG HartItemRegisters(const CDevDef* item) {
    return HartItemSize(item) / 2;
}

WORD CHartQuery::RegisterSlot(const CDevDef* item) {
    return RegisterOf(item);
}

WORD CHartQuery::VariableSlot(const CDevDef* item) {
    return static_cast<WORD>((item->GetAddressValue() & 0xFF) | ((SubOf(item) & 0xFF) << 8));
}

void CHartQuery::UpdateRegisterHeader() {
    BYTE* f = Frame();
    if (m_nFunctionCode == 202) f[7] = static_cast<BYTE>(2 * m_nCount + 4);
    CHartFrame::Write16(f + 8, m_wStartRegister);
    CHartFrame::Write16(f + 10, static_cast<DWORD>(m_nCount));
    if (m_nFunctionCode == 200 || m_nFunctionCode == 201) {
        m_dwExpectedLength = static_cast<DWORD>(2 * m_nCount + 15);
        m_nExpectedByteCount = 2 * m_nCount + 6;
    }
    if (m_nFunctionCode == 202) m_dwRequestLength = static_cast<DWORD>(2 * m_nCount + 13);
}

// ---- register window (133/134) and register read (200/201) ----

BOOL CHartQuery::CreateRegisterWindow(CDevDef* item, DWORD handle, DWORD deviceId,
                                      LONG manufacturerId, LONG deviceType, BOOL noIdentity,
                                      LONG preambles) {
    if (!item) return FALSE;
    Reset();
    // The register kind picks the bank, as it does for the items that join later: an item's
    // direction only says whether it is written.
    StoreIdentity(KindOf(item) == kHartKindInput ? 134 : 133, deviceId, manufacturerId, deviceType,
                  preambles, item->GetDeviceAddress(), item->GetDeviceType());
    m_bAddressKnown = noIdentity ? FALSE : TRUE;
    WriteHeaderBytes();
    const WORD reg = RegisterOf(item);
    m_wStartRegister = static_cast<WORD>((reg / 10) * 10);
    m_nCount = 10;
    m_wStopRegister = static_cast<WORD>(m_wStartRegister + 10);
    // A value reaching past the window (a long text) is read over the windows that follow,
    // as far as the register numbers go.
    const LONG reach = LONG(reg) - m_wStartRegister + std::max<LONG>(1, HartItemRegisters(item));
    const LONG room = (0x10000 - LONG(m_wStartRegister)) / kHartWindowRegisters;
    m_nWindows = int(std::clamp<LONG>((reach + kHartWindowRegisters - 1) / kHartWindowRegisters, 1,
                                      std::max<LONG>(room, 1)));
    m_windowBytes.clear();
    Frame()[7] = 2;
    AskWindow(0);
    m_dwRequestLength = 11;
    m_dwExpectedLength = 34;
    m_nExpectedByteCount = 24;
    SetPollInterval(PeriodOf(item));
    AddItem(handle, RegisterSlot(item), item);
    SetQueryChanged();
    return TRUE;
}

void CHartQuery::AskWindow(int index) {
    m_nWindowAt = index;
    if (index == 0) m_windowBytes.clear();
    CHartFrame::Write16(Frame() + 8, DWORD(m_wStartRegister + kHartWindowRegisters * index));
    // The check byte follows at once: marking the query changed would have the scheduler
    // send it before every other query.
    if (m_dwRequestLength > 1) {
        const WORD last = static_cast<WORD>(m_dwRequestLength - 1);
        Frame()[last] = CHartFrame::Checksum(Frame(), last);
    }
}

CHartQuery::RegisterMatch CHartQuery::StartRegisterMatch(CDevDef* item, LONG input, LONG holding,
                                                         WORD* reg) {
    if (!SameDevice(item) || IntervalDifference(PeriodOf(item)) != 0) return RegisterMatch::kNo;
    if (CommandFor(item, input, holding) != m_nFunctionCode) return RegisterMatch::kNo;
    *reg = RegisterOf(item);
    if (GetItem(*reg)) {
        SetQueryChanged();
        return RegisterMatch::kHeld;
    }
    return DeviceTypeKnown() ? RegisterMatch::kTry : RegisterMatch::kNo;
}

BOOL CHartQuery::MatchRegisterWindow(CDevDef* item, DWORD handle) {
    WORD reg = 0;
    const RegisterMatch match = StartRegisterMatch(item, 134, 133, &reg);
    if (match != RegisterMatch::kTry) return match == RegisterMatch::kHeld;
    Env().logs.Debug(2, "Found Addr=%u fc=%d\n", m_dwAddress, m_nFunctionCode);
    Env().logs.Debug(2, "Try to match StartReg=%d, StopReg=%d and Register=%d.", m_wStartRegister,
                     m_wStopRegister, reg);
    const LONG last = LONG(reg) + HartItemRegisters(item) - 1;
    if (reg < m_wStartRegister ||
        last >= LONG(m_wStartRegister) + kHartWindowRegisters * m_nWindows)
        return FALSE;
    Env().logs.Debug(2, "Match for Reg=%d ", reg);
    AddItem(handle, reg, item);
    m_nCount = m_wStopRegister - m_wStartRegister + 1;
    Env().logs.Debug(2, "New formatted query , stopreg=%d, numreg=%d", m_wStopRegister, m_nCount);
    SetQueryChanged();
    return TRUE;
}

BOOL CHartQuery::RemoveRegisterWindowItem(CDevDef* item, BOOL* empty) {
    if (!SameDevice(item)) return FALSE;
    const LONG fc = CommandFor(item, 134, 133);
    const WORD reg = RegisterOf(item);
    if (fc != m_nFunctionCode || GetItem(reg) != item) return FALSE;
    RemoveItem(reg, nullptr);
    if (GetItemCount() > 0) m_nCount = m_wStopRegister - m_wStartRegister + 1;
    if (empty) *empty = GetItemCount() == 0;
    SetQueryChanged();
    return TRUE;
}

BOOL CHartQuery::CreateRegisterRead(CDevDef* item, DWORD handle, DWORD deviceId,
                                    LONG manufacturerId, LONG deviceType, BOOL noIdentity,
                                    LONG preambles) {
    if (!item) return FALSE;
    Reset();
    StoreIdentity(KindOf(item) == kHartKindInput ? 200 : 201, deviceId, manufacturerId, deviceType,
                  preambles, item->GetDeviceAddress(), item->GetDeviceType());
    m_bAddressKnown = noIdentity ? FALSE : TRUE;
    WriteHeaderBytes();
    m_wStartRegister = RegisterOf(item);
    m_nCount = std::max<LONG>(1, HartItemRegisters(item));
    m_dwRequestLength = 13;
    Frame()[7] = 4;
    UpdateRegisterHeader();
    m_wStopRegister = static_cast<WORD>(m_wStartRegister + m_nCount);
    SetPollInterval(PeriodOf(item));
    AddItem(handle, RegisterSlot(item), item);
    SetQueryChanged();
    return TRUE;
}

BOOL CHartQuery::MatchRegisterRead(CDevDef* item, DWORD handle, LONG maxRegisters) {
    WORD reg = 0;
    const RegisterMatch match = StartRegisterMatch(item, 200, 201, &reg);
    if (match != RegisterMatch::kTry) return match == RegisterMatch::kHeld;
    Env().logs.Debug(2, "Found Addr=%u fc=%d", m_dwAddress, m_nFunctionCode);
    Env().logs.Debug(2, "Try to match StartReg=%d, StopReg=%d and Register=%d.", m_wStartRegister,
                     m_wStopRegister, reg);
    const LONG start = m_wStartRegister, stop = m_wStopRegister, r = reg;
    const LONG last = r + HartItemRegisters(item) - 1;
    LONG newStart = start, newStop = stop;
    if (r >= start && last < start + maxRegisters) {
        newStop = std::max(stop, last);
    } else if ((r < stop && stop < maxRegisters) || (r < start && r > stop - maxRegisters)) {
        newStart = std::min(start, r);
        // An item reaching past the current end still has all its registers read.
        newStop = std::max(stop, last);
    } else {
        return FALSE;
    }
    // A HART byte count holds at most 124 registers (2 * count + 6 bytes).
    if (newStop - newStart + 1 > kHartMaxReadRegisters || newStop > 0xFFFF) return FALSE;
    m_wStartRegister = static_cast<WORD>(newStart);
    m_wStopRegister = static_cast<WORD>(newStop);
    AddItem(handle, reg, item);
    m_nCount = m_wStopRegister - m_wStartRegister + 1;
    UpdateRegisterHeader();
    Env().logs.Debug(2, "New formatted query , stopreg=%d, numreg=%d", m_wStopRegister, m_nCount);
    SetQueryChanged();
    return TRUE;
}

BOOL CHartQuery::RemoveRegisterReadItem(CDevDef* item, BOOL* empty) {
    if (!SameDevice(item)) return FALSE;
    const WORD reg = RegisterOf(item);
    if ((m_nFunctionCode != 200 && m_nFunctionCode != 201) || GetItem(reg) != item) return FALSE;
    RemoveItem(reg, nullptr);
    bool first = true;
    for (const auto& [slot, it] : Items()) {
        if (!it) continue;
        const LONG r = RegisterOf(it);
        const LONG last = r + std::max<LONG>(1, HartItemRegisters(it)) - 1;
        if (first) {
            m_wStartRegister = static_cast<WORD>(r);
            m_wStopRegister = static_cast<WORD>(last);
            first = false;
        } else if (last > m_wStopRegister) {
            m_wStopRegister = static_cast<WORD>(last);
        } else if (r < m_wStartRegister) {
            m_wStartRegister = static_cast<WORD>(r);
        }
    }
    if (!first) {
        m_nCount = m_wStopRegister - m_wStartRegister + 1;
        UpdateRegisterHeader();
    }
    if (empty) *empty = GetItemCount() == 0;
    SetQueryChanged();
    return TRUE;
}

// ---- command 3 ----

BOOL CHartQuery::UpdateCmd3Item(CDevDef* item, DWORD handle, BOOL add) {
    const WORD slot = VariableSlot(item);
    if (!add) {
        if (GetItem(slot) != item) return FALSE;
        RemoveItem(slot, nullptr);
        return TRUE;
    }
    AddItem(handle, slot, item);
    if (SubOf(item) == kHartSubValue) {
        m_dwExpectedLength += 5;
        m_nExpectedByteCount += 5;
        if (m_dwExpectedLength > 35 || m_nExpectedByteCount > 26) {
            m_dwExpectedLength = 35;
            m_nExpectedByteCount = 26;
        }
    }
    return TRUE;
}

BOOL CHartQuery::CreateCmd3(CDevDef* item, DWORD handle, DWORD deviceId, LONG manufacturerId,
                            LONG deviceType, LONG preambles) {
    if (!item || m_wHartRevision < 5) return FALSE;
    InitFrame(3, deviceId, manufacturerId, deviceType, preambles, item->GetDeviceAddress(),
              item->GetDeviceType());
    m_dwRequestLength = 9;
    m_dwExpectedLength = 15;
    m_nExpectedByteCount = 6;
    SetPollInterval(PeriodOf(item));
    UpdateCmd3Item(item, handle, TRUE);
    m_nCount = 1;
    SetQueryChanged();
    return TRUE;
}

BOOL CHartQuery::MatchCmd3(CDevDef* item, DWORD handle) {
    if (m_nFunctionCode != 3 || !SameDevice(item) || IntervalDifference(PeriodOf(item)) != 0)
        return FALSE;
    if (GetItem(VariableSlot(item))) return TRUE;
    UpdateCmd3Item(item, handle, TRUE);
    ++m_nCount;
    Env().logs.Debug(2, "Added Variable no: %d to Cmd 3, No of values in cmd: %d",
                     static_cast<int>(item->GetAddressValue()), m_nCount);
    SetQueryChanged();
    return TRUE;
}

BOOL CHartQuery::RemoveCmd3Item(CDevDef* item, BOOL* empty) {
    if (m_nFunctionCode != 3 || !SameDevice(item) || KindOf(item) != kHartKindCmd3) return FALSE;
    if (!UpdateCmd3Item(item, 0, FALSE)) return FALSE;
    --m_nCount;
    if (empty) *empty = GetItemCount() == 0;
    Env().logs.Debug(2, "Delete Variable no: %d from Cmd 3, No of variables in cmd: %d",
                     static_cast<int>(item->GetAddressValue()), m_nCount);
    SetQueryChanged();
    return TRUE;
}

// ---- commands 9 and 33 ----

namespace {
// Commands 9 and 33 ask for device variables by slot: their slot count, frame lengths and
// the least HART revision that has them.
struct SlotKind {
    LONG fc;
    WORD minRevision;
    LONG hartKind;
    int slots;
    LONG requestBase, responseBase, byteCountBase;
    LONG perSlot;
    LONG requestLimit, responseLimit, byteCountLimit;
};
constexpr SlotKind kCmd9{9, 7, kHartKindCmd9, 8, 9, 14, 7, 8, 17, 80, 71};
constexpr SlotKind kCmd33{33, 5, kHartKindCmd33, 4, 9, 11, 2, 6, 13, 35, 26};
const SlotKind& SlotKindOf(LONG fc) {
    return fc == 9 ? kCmd9 : kCmd33;
}
}  // namespace

BOOL CHartQuery::UpdateVariableSlot(LONG fc, CDevDef* item, DWORD handle, BOOL add) {
    const SlotKind& k = SlotKindOf(fc);
    WORD* slots = m_wSlots;
    BYTE* frame = Frame();
    const WORD variable = static_cast<WORD>(item->GetAddressValue() & 0xFF);
    const WORD key = VariableSlot(item);
    // The variable's own slot first; a free one only when it has none.
    int slot = -1;
    for (int i = 0; i < k.slots && slot < 0; ++i)
        if (slots[i] == variable) slot = i;
    if (add) {
        for (int i = 0; i < k.slots && slot < 0; ++i)
            if (slots[i] == kHartUnusedSlot) slot = i;
    }
    if (slot < 0) return FALSE;
    if (add) {
        AddItem(handle, key, item);
        if (item->GetItemDef().GetSubAddress() == kHartSubValue) ++m_nCount;
        slots[slot] = variable;
        frame[8 + slot] = static_cast<BYTE>(variable);
        // The request asks for every slot up to the highest in use, and the answer carries
        // each of them, whatever part of the variable the items show.
        const int used = std::max<int>(frame[7], slot + 1);
        frame[7] = static_cast<BYTE>(used);
        m_dwRequestLength = static_cast<DWORD>(std::min(k.requestBase + used, k.requestLimit));
        m_dwExpectedLength =
            static_cast<DWORD>(std::min(k.responseBase + k.perSlot * used, k.responseLimit));
        m_nExpectedByteCount = std::min(k.byteCountBase + k.perSlot * used, k.byteCountLimit);
        return TRUE;
    }
    if (GetItem(key) != item) return FALSE;
    RemoveItem(key, nullptr);
    if (item->GetItemDef().GetSubAddress() == kHartSubValue) --m_nCount;
    // The slot is given up when no other item shows its variable; the request keeps its
    // length and asks for the unused code there.
    bool others = false;
    for (const auto& [s, it] : Items())
        if (it && (s & 0xFF) == variable) others = true;
    if (!others) slots[slot] = kHartUnusedSlot;
    frame[8 + slot] = static_cast<BYTE>(slots[slot]);
    return TRUE;
}

BOOL CHartQuery::CreateVariableQuery(LONG fc, CDevDef* item, DWORD handle, DWORD deviceId,
                                     LONG manufacturerId, LONG deviceType, LONG preambles) {
    const SlotKind& k = SlotKindOf(fc);
    if (!item || m_wHartRevision < k.minRevision) return FALSE;
    InitFrame(fc, deviceId, manufacturerId, deviceType, preambles, item->GetDeviceAddress(),
              item->GetDeviceType());
    m_dwRequestLength = DWORD(k.requestBase);
    m_dwExpectedLength = DWORD(k.responseBase);
    m_nExpectedByteCount = k.byteCountBase;
    std::fill(m_wSlots, m_wSlots + 8, kHartUnusedSlot);
    Frame()[7] = 0;
    std::fill(Frame() + 8, Frame() + 8 + k.slots, BYTE(kHartUnusedSlot));
    SetPollInterval(PeriodOf(item));
    m_nCount = 0;
    const BOOL ok = UpdateVariableSlot(fc, item, handle, TRUE);
    SetQueryChanged();
    return ok;
}

BOOL CHartQuery::MatchVariableQuery(LONG fc, CDevDef* item, DWORD handle) {
    if (m_nFunctionCode != fc || !SameDevice(item) || IntervalDifference(PeriodOf(item)) != 0)
        return FALSE;
    if (GetItem(VariableSlot(item))) return TRUE;
    Env().logs.Debug(2, "Try to add Transmitter Variable in query = %u ", m_dwAddress);
    const BOOL ok = UpdateVariableSlot(fc, item, handle, TRUE);
    Env().logs.Debug(2,
                     ok ? "Added Transmitter Variable no: %d to Cmd %d, No of TV in cmd: %d"
                        : "Can not add Transmitter Variable no: %d to Cmd %d, No of TV in cmd: %d",
                     static_cast<int>(item->GetAddressValue()), int(fc), m_nCount);
    if (ok) SetQueryChanged();
    return ok;
}

BOOL CHartQuery::RemoveVariableItem(LONG fc, CDevDef* item, BOOL* empty) {
    if (m_nFunctionCode != fc || !SameDevice(item) || KindOf(item) != SlotKindOf(fc).hartKind)
        return FALSE;
    if (!UpdateVariableSlot(fc, item, 0, FALSE)) return FALSE;
    if (empty) *empty = GetItemCount() == 0;
    Env().logs.Debug(2, "Delete Transmitter Variable no: %d from Cmd %d, No of TV in cmd: %d",
                     static_cast<int>(item->GetAddressValue()), int(fc), m_nCount);
    SetQueryChanged();
    return TRUE;
}

BOOL CHartQuery::CreateCmd9(CDevDef* item, DWORD handle, DWORD deviceId, LONG manufacturerId,
                            LONG deviceType, LONG preambles) {
    return CreateVariableQuery(9, item, handle, deviceId, manufacturerId, deviceType, preambles);
}
BOOL CHartQuery::CreateCmd33(CDevDef* item, DWORD handle, DWORD deviceId, LONG manufacturerId,
                             LONG deviceType, LONG preambles) {
    return CreateVariableQuery(33, item, handle, deviceId, manufacturerId, deviceType, preambles);
}
BOOL CHartQuery::MatchCmd9(CDevDef* item, DWORD handle) {
    return MatchVariableQuery(9, item, handle);
}
BOOL CHartQuery::MatchCmd33(CDevDef* item, DWORD handle) {
    return MatchVariableQuery(33, item, handle);
}
BOOL CHartQuery::RemoveCmd9Item(CDevDef* item, BOOL* empty) {
    return RemoveVariableItem(9, item, empty);
}
BOOL CHartQuery::RemoveCmd33Item(CDevDef* item, BOOL* empty) {
    return RemoveVariableItem(33, item, empty);
}

// ---- command 48 ----

BOOL CHartQuery::CreateCmd48(CDevDef* item, DWORD handle, DWORD deviceId, LONG manufacturerId,
                             LONG deviceType, LONG preambles) {
    if (m_wHartRevision < 5) return FALSE;
    InitFrame(48, deviceId, manufacturerId, deviceType, preambles,
              item ? item->GetDeviceAddress() : deviceId, item ? item->GetDeviceType() : 0);
    m_dwRequestLength = 9;
    const bool shortAnswer =
        deviceType == 78 || deviceType == 79 || deviceType == 110 || deviceType == 6204;
    m_nExpectedByteCount = shortAnswer ? 15 : 27;
    m_dwExpectedLength = shortAnswer ? 24 : 36;
    if (item) {
        SetPollInterval(PeriodOf(item));
        AddItem(handle, VariableSlot(item), item);
    }
    SetQueryChanged();
    return TRUE;
}

BOOL CHartQuery::MatchCmd48(CDevDef* item, DWORD handle) {
    if (m_nFunctionCode != 48 || !SameDevice(item) || IntervalDifference(PeriodOf(item)) != 0)
        return FALSE;
    if (!GetItem(VariableSlot(item))) AddItem(handle, VariableSlot(item), item);
    SetQueryChanged();
    return TRUE;
}

BOOL CHartQuery::RemoveCmd48Item(CDevDef* item, BOOL* empty) {
    if (m_nFunctionCode != 48 || !SameDevice(item) || KindOf(item) != kHartKindCmd48) return FALSE;
    if (GetItem(VariableSlot(item)) != item) return FALSE;
    RemoveItem(VariableSlot(item), nullptr);
    if (empty) *empty = GetItemCount() == 0;
    Env().logs.Debug(2, "Delete Cmd 48");
    SetQueryChanged();
    return TRUE;
}

// ---- internal data source ----

BOOL CHartQuery::CreateIds(CDevDef* item, DWORD handle, DWORD deviceId, LONG manufacturerId,
                           LONG deviceType, BOOL noIdentity) {
    if (!item) return FALSE;
    Reset();
    StoreIdentity(kHartIdsFunctionCode, deviceId, manufacturerId, deviceType, 0,
                  item->GetDeviceAddress(), item->GetDeviceType());
    m_bAddressKnown = noIdentity ? FALSE : TRUE;
    m_bInternal = TRUE;
    m_nCount = 1;
    m_wStartRegister = RegisterOf(item);
    m_wStopRegister = static_cast<WORD>(m_wStartRegister + m_nCount);
    m_dwRequestLength = 0;
    m_dwExpectedLength = 2;
    SetPollInterval(PeriodOf(item));
    AddItem(handle, RegisterSlot(item), item);
    SetQueryChanged();
    return TRUE;
}

BOOL CHartQuery::MatchIds(CDevDef* item, DWORD handle) {
    if (!m_bInternal || !SameDevice(item) || KindOf(item) != kHartKindIds ||
        IntervalDifference(PeriodOf(item)) != 0)
        return FALSE;
    Env().logs.Debug(2, "Found Addr=%u IDS", m_dwAddress);
    if (!GetItem(RegisterSlot(item))) AddItem(handle, RegisterSlot(item), item);
    SetQueryChanged();
    return TRUE;
}

BOOL CHartQuery::RemoveIdsItem(CDevDef* item, BOOL* empty) {
    if (!m_bInternal || !SameDevice(item) || KindOf(item) != kHartKindIds) return FALSE;
    if (GetItem(RegisterSlot(item)) != item) return FALSE;
    RemoveItem(RegisterSlot(item), nullptr);
    if (empty) *empty = GetItemCount() == 0;
    Env().logs.Debug(2, "Delete IDS %d", static_cast<int>(item->GetAddressValue()));
    SetQueryChanged();
    return TRUE;
}
