// The poll thread of a Modbus channel and the one exchange every request goes through.
#include <algorithm>

#include "platform/registry/registry.h"
#include "platform/win/sync.h"
#include "platform/win/time.h"
#include "servers/busgate/modbus_channel.h"
#include "servers/common/device_types.h"
#include "servers/common/registry_helper.h"
#include "servers/framework/app.h"
#include "servers/framework/device_db.h"
#include "servers/framework/items.h"
#include "servers/framework/transaction.h"

namespace {

// Waits ms unless the stop event comes first; true when it came.
bool StopWait(HANDLE stop, DWORD ms) {
    if (!stop) {
        Sleep(ms);
        return false;
    }
    return WaitForSingleObject(stop, ms) == WAIT_OBJECT_0;
}

bool IsSet(HANDLE event) {
    return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

bool IsReadFunction(LONG fc) {
    return fc == 2 || fc == 3 || fc == 4 || fc == 8 || fc == 17;
}

}  // namespace

LONG CModbusChannel::LookUpDeviceMode(const CHLVString& deviceId) {
    CProtocolMasterApp* app = GetProtocolMasterApp();
    CDevice device;
    if (!app || !app->GetDevices().FindDevice(deviceId, &device)) return 0;
    return device.m_nMode;
}

BOOL CModbusChannel::IsQueryAllowed(LONG mode, LONG fc) {
    if (mode == 0) return TRUE;
    if (mode == 3) return IsReadFunction(fc);
    if (mode == 2) return !IsReadFunction(fc);
    return FALSE;
}

// ---- the exchange ----

ModbusExchangeResult CModbusChannel::ExchangeTcp(CModbusQuery* q, BOOL* retry) {
    ModbusExchangeResult x;
    x.sendTick = x.receiveTick = GetTickCount();
    DWORD sent = 0, answerTick = 0;
    LONG transport = 0;
    x.result = m_tcp.SendModbusRequest(q->GetRequestData(), q->GetQueryLength(), &sent,
                                       q->GetResponseData(), q->GetExpectedLength(), &x.bytesRead,
                                       &answerTick, &x.sendTick, &x.receiveTick, &x.comm,
                                       &transport, retry, GetWatchdogEvent());
    if (x.comm == kModbusTcpGatewayClosed)
        SetChannelStatus(KVR_STATUS_PRIMARY_IN_USE);
    else if (x.comm == 0 && GetChannelStatus() == KVR_STATUS_PRIMARY_IN_USE)
        SetChannelStatus(0);
    x.code = x.comm != 0 ? kModbusStatusNotAnswered : transport;
    if (x.comm != 0) x.receiveTick = GetTickCount();
    return x;
}

ModbusExchangeResult CModbusChannel::ExchangeSerial(CModbusQuery* q, BOOL useSecond,
                                                    BOOL* usedFirst) {
    ModbusExchangeResult x;
    x.sendTick = x.receiveTick = GetTickCount();
    DWORD sent = 0, readStatus = 0, writeStatus = 0, afterSend = 0, tickStart = 0;
    x.result = m_redundant.Exchange(q->GetAddress(), q->GetRequestData(), q->GetQueryLength(),
                                    &sent, q->GetResponseData(), q->GetExpectedLength(),
                                    &x.bytesRead, &readStatus, &writeStatus, &x.receiveTick,
                                    &tickStart, &x.sendTick, &afterSend, useSecond, usedFirst);
    if (x.result == ERROR_DEVICE_NOT_CONNECTED) {
        m_lostLine.Lose();
        WakePollThread();
    }
    // A broadcast expects no answer: nothing is read, so only the send counts.
    x.comm = LONG(writeStatus != 0 ? writeStatus : q->GetExpectedLength() == 0 ? 0 : readStatus);
    x.code = 0;
    if (x.comm != 0) {
        x.code = kModbusStatusNotAnswered;
        x.receiveTick = GetTickCount();
    }
    return x;
}

LONG CModbusChannel::EvaluateAnswer(CModbusQuery* q, bool live, LONG comm, LONG code,
                                    BOOL* retryOut, CTransaction* op, bool ethernet, HANDLE stop) {
    const LONG fc = q->GetFunctionCode();
    BOOL& retry = *retryOut;
    WORD quality = OPC_QUALITY_COMM_FAILURE;
    switch (fc) {
        case 2:
        case 3:
        case 4:
        case 6:
        case 16:
            if (live) {
                if (fc == 2)
                    code = q->EvaluateBits(comm, &retry, &quality);
                else if (fc == 6)
                    code = q->EvaluateWriteSingle(comm, &retry, &quality);
                else if (fc == 16)
                    code = q->EvaluateBlockWrite(comm, &retry, &quality);
                else
                    code = q->EvaluateRegisters(comm, &retry, &quality);
            } else {
                retry = FALSE;
                code = q->SetStatus(0);
                StopWait(stop, fc == 2 ? 200 : fc == 4 ? 300 : 100);
            }
            break;
        case 8:
        case 13:
        case 14:
        case 17:
            if (live) {
                if (fc == 8)
                    code = q->EvaluateDiagnostics(comm, &retry);
                else if (fc == 13)
                    code = q->EvaluateProgramCommand(comm, &retry);
                else if (fc == 14)
                    code = q->EvaluateProgramPoll(comm, &retry);
                else
                    code = q->EvaluateReportSlaveId(comm, &retry, op, ethernet);
            } else {
                retry = FALSE;
                code = q->SetStatus(0);
                StopWait(stop, 100);
            }
            if (op) op->m_nStatus = code;
            break;
        case 65:
        case 72: {
            const LONG evaluated = fc == 65 ? q->EvaluateBroadcast(comm, &retry)
                                            : q->EvaluateAddressChangeBySerial(comm, &retry, op);
            if (op) op->m_nStatus = evaluated;
            code = 0;
            break;
        }
        default:
            retry = FALSE;
            code = 0;
            break;
    }
    return code;
}

CHLVString CModbusChannel::LineNote(bool ethernet, BOOL usedFirst) const {
    if (ethernet)
        return (m_tcp.IsRedundant() &&
                m_tcp.GetActiveSide() == CModbusRedundantTCPPortClient::kSideSecondary)
                   ? SettingText(kMbTextIPRedAddress)
                   : SettingText(kMbTextIPAddress);
    return usedFirst ? SettingText(kMbTextCommDevice) : SettingText(kMbTextCommDevice2);
}

LONG CModbusChannel::DoQuery(CModbusQuery* q, HANDLE stop, CTransaction* op) {
    if (!q) return E_INVALIDARG;
    LONG result = kModbusStatusFatal;
    LONG mode = 0;
    CHLVString deviceId;
    if (q->GetDeviceIdText(m_nChannelNumber + 1, deviceId)) mode = LookUpDeviceMode(deviceId);
    const LONG fc = q->GetFunctionCode();
    const bool live = IsQueryAllowed(mode, fc) && IsActive() && !IsDemoMode();
    const bool demo = IsDemoMode() != FALSE;
    const bool ethernet = IsEthernet();
    CProtocolMasterApp* app = GetProtocolMasterApp();

    std::lock_guard<std::recursive_mutex> exchange(m_csChannel);
    Heartbeat();
    BOOL retry = TRUE;
    BOOL useSecond = FALSE;
    BOOL usedFirst = TRUE;
    LONG savedMaxTries = -1;
    LONG code = 0;
    while (retry && !IsSet(stop)) {
        q->BuildRequest();
        SYSTEMTIME local{};
        GetLocalTime(&local);
        if (app && app->GetDebugLevel() > 100) {
            CHLVString line;
            line.Format("Do query: Addr:%d  FC:%d  QL:%d  DC:%d", int(q->GetAddress()), int(fc),
                        int(q->GetQueryLength()), int(q->GetDeviceCode()));
            app->DebugLog().Write(line, 101);
        }
        ModbusExchangeResult x;
        if (!live)
            x.sendTick = x.receiveTick = GetTickCount();
        else
            x = ethernet ? ExchangeTcp(q, &retry) : ExchangeSerial(q, useSecond, &usedFirst);
        result = x.result;
        const LONG comm = x.comm;
        const DWORD bytesRead = x.bytesRead, sendTick = x.sendTick, receiveTick = x.receiveTick;
        code = x.code;
        q->RecordAnswer(code, bytesRead, receiveTick, local);
        q->SetTransferResult(comm, q->GetQueryLength(), sendTick);
        q->SetTransportResult(result);

        code = EvaluateAnswer(q, live, comm, code, &retry, op, ethernet, stop);
        if (m_nDebugLevel > 1)
            ChannelLog("Query status=%x bytes read=%d(%d) Query Time1=%d ms Query Time2=%d ms",
                       unsigned(code), int(bytesRead), int(q->GetExpectedLength()),
                       int(receiveTick - sendTick), int(GetTickCount() - sendTick));
        q->GetLogRecord().m_firstNote = LineNote(ethernet, usedFirst);
        if (live || demo) LogQuery(q);

        const bool failed = (code != 0 && code != 5) || comm != 0;
        if (ethernet) {
            if (!m_tcp.IsConnected()) {
                retry = FALSE;
                q->ResetCount(TRUE);
            }
        } else {
            if (failed && !retry && m_redundant.IsRedundant() && usedFirst && !useSecond) {
                // Once more, on the second line only.
                retry = TRUE;
                useSecond = TRUE;
                savedMaxTries = q->GetMaxTries();
                q->SetMaxTries(1);
            }
            if (comm != 0) {
                if (!retry) break;
                StopWait(stop, 100);
            }
        }
    }
    if (savedMaxTries >= 0) q->SetMaxTries(savedMaxTries);
    if (!ethernet && code == 0 && live) {
        if (usedFirst)
            m_redundant.MarkFirst(q->GetAddress());
        else
            m_redundant.MarkSecond(q->GetAddress());
    }
    q->SetBuildState(code);
    if (retry && IsSet(stop)) {
        result = kModbusStatusCancelled;
        if (op) op->m_nStatus = op->m_nSecondStatus = kModbusStatusCancelled;
    }
    return result;
}

// ---- status and sessions ----

LONG CModbusChannel::StatusToPublish() const {
    if (IsEthernet()) return GetChannelStatus();
    return PublishedStatus();
}

void CModbusChannel::PublishStatus() {
    WriteRegistryStatus(StatusToPublish());
}

void CModbusChannel::NoteQuarneWrite(DWORD address, WORD deviceCode) {
    if (address > 255) return;
    std::lock_guard<std::mutex> guard(m_sessionLock);
    QuarneSession& s = m_sessions[address];
    s.open = 1;
    s.lastWrite = GetTickCount();
    s.deviceCode = deviceCode;
    m_wLowestPending = std::min<WORD>(m_wLowestPending, WORD(address));
    m_wHighestPending = std::max<WORD>(m_wHighestPending, WORD(address));
    m_bSessionsPending = TRUE;
    WakePollThread();  // an idle poll loop's sleep is bounded by the session's end from now
}

CModbusChannel::QuarneSession CModbusChannel::GetSession(DWORD address) const {
    std::lock_guard<std::mutex> guard(m_sessionLock);
    return address < 256 ? m_sessions[address] : QuarneSession{};
}

WORD CModbusChannel::GetLowestPending() const {
    std::lock_guard<std::mutex> guard(m_sessionLock);
    return m_wLowestPending;
}

WORD CModbusChannel::GetHighestPending() const {
    std::lock_guard<std::mutex> guard(m_sessionLock);
    return m_wHighestPending;
}

void CModbusChannel::CloseIdleSessions(CModbusQuery* sessionQuery, HANDLE stop) {
    WORD low = 0, high = 0;
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        if (!m_bSessionsPending) return;
        m_bSessionsPending = FALSE;
        if (m_wLowestPending > m_wHighestPending) {
            m_wLowestPending = kNoPendingLow;
            m_wHighestPending = 0;
            return;
        }
        low = m_wLowestPending;
        high = m_wHighestPending;
    }
    bool pending = false;
    for (WORD address = low; address <= high && address < 256; ++address) {
        QuarneSession s;
        {
            std::lock_guard<std::mutex> guard(m_sessionLock);
            s = m_sessions[address];
        }
        if (!s.open) continue;
        if (!HasTimeElapsed(GetTickCount(), s.lastWrite, kQuarneSessionIdle)) {
            pending = true;
            continue;
        }
        // The exchange runs without the session lock: writes note their sessions meanwhile.
        if (sessionQuery && sessionQuery->InitWriteSingle(address, 0, 0, s.deviceCode)) {
            sessionQuery->Reset();
            DoQuery(sessionQuery, stop, nullptr);
        }
        std::lock_guard<std::mutex> guard(m_sessionLock);
        if (m_sessions[address].lastWrite == s.lastWrite)
            m_sessions[address] = QuarneSession{};
        else
            pending = true;
    }
    std::lock_guard<std::mutex> guard(m_sessionLock);
    if (pending) m_bSessionsPending = TRUE;
    if (!m_bSessionsPending) {
        m_wLowestPending = kNoPendingLow;
        m_wHighestPending = 0;
    }
}

// ---- the poll thread ----

void CModbusChannel::CloseLostLine() {
    if (!m_lostLine.TakeLoss() || IsEthernet()) return;
    ErrorLine("Comm Device lost, it is opened again");
    {
        std::lock_guard<std::recursive_mutex> exchange(m_csChannel);
        m_redundant.GetPrimary().Close();
        m_redundant.GetSecondary().Close();
    }
    m_bLineDown = true;
    m_lostLine.PauseFromNow();
    SetChannelStatus(KVR_E_COMM_OPEN);
    SetAllItemsQuality(OPC_QUALITY_COMM_FAILURE);
    MarkQueriesUnanswered();
}

bool CModbusChannel::ReopenLostLine() {
    if (!m_bLineDown) return false;
    if (IsEthernet()) {
        m_bLineDown = false;
        return false;
    }
    bool gone = false;
    if (!m_lostLine.ReopenDue(static_cast<const char*>(SettingText(kMbTextCommDevice)), &gone)) {
        if (gone && !m_bLineGoneShown)
            ErrorLine(
                "The pseudo-terminal the channel was started on is gone; the channel opens its "
                "path again when it is started again.");
        m_bLineGoneShown = m_bLineGoneShown || gone;
        return true;
    }
    if (OpenLine() != 0) {
        m_lostLine.PauseFromNow();
        return true;
    }
    m_bLineDown = false;
    m_bLineGoneShown = false;
    return false;
}

namespace {

// The slave type the items of a query name (their device type part); 0 when none does.
LONG SlaveTypeOfItems(const CModbusQuery* q) {
    for (const auto& [slot, item] : q->Items()) {
        if (!item) continue;
        int channel = 0, address = 0, type = -1;
        CHLVString name;
        if (ParseDottedId3(item->GetItemId(), channel, address, name) &&
            DeviceTypeFromName(name, type))
            return type;
    }
    return 0;
}

// A device of another type at the address is identified again after this long, in case the
// items' device was put back.
constexpr DWORD kOtherDeviceRecheck = 10000;
// The device at an address is identified at its first poll and again after this long: a
// device swapped while the line stays busy leaves no silence to notice it by.
constexpr DWORD kSameDeviceRecheck = 30000;

}  // namespace

bool CModbusChannel::IsSilentStatus(LONG status) {
    // The master's own statuses (no answer, a cut or garbled frame, an answer from another
    // address, the line lost): nothing of the device's came back.
    return status >= kModbusStatusTooManyBytes && status != kModbusStatusOtherDeviceType &&
           status != kModbusStatusNotAnIdentity;
}

CModbusChannel::DeviceVerdict CModbusChannel::CheckDeviceAt(CModbusQuery* q) {
    const DWORD address = q->GetAddress();
    if (address < 1 || address > 247) return DeviceVerdict::kSame;
    const LONG status = q->GetStatus(TRUE);
    if (IsSilentStatus(status)) {
        if (!IsDemoMode()) m_addressChecks[address].silent = true;
        return DeviceVerdict::kSilent;
    }
    if (IsDemoMode()) return DeviceVerdict::kSame;
    AddressCheck& c = m_addressChecks[address];
    const LONG wanted = SlaveTypeOfItems(q);
    const bool other = c.slaveType != 0 && wanted != 0 && c.slaveType != wanted;
    const DWORD now = GetTickCount();
    // Only items that name a device type can be told to be at another device.
    const bool due =
        wanted != 0 && (c.checkedAt == 0 || HasTimeElapsed(now, c.checkedAt, kSameDeviceRecheck));
    DeviceVerdict verdict = DeviceVerdict::kSame;
    if (c.silent || due || (other && HasTimeElapsed(now, c.checkedAt, kOtherDeviceRecheck))) {
        CTransaction t;
        t.m_pChannel = this;
        t.m_nAddress = LONG(address);
        CModbusQuery reply(&m_queryEnv);
        LONG identified = -1;
        Identify(&t, address, 0, &identified, &reply, m_hStopEvent);
        c.checkedAt = GetTickCount();
        // One try a return: a device that does not identify itself is not asked each pass.
        c.silent = false;
        if (identified == 0) {
            const bool typeChanged = c.slaveType != 0 && c.slaveType != t.m_nDeviceType;
            // Another unit of the same type holds other values in the same registers.
            const bool unitChanged = c.unitId != 0 && c.unitId != t.m_nUnitId;
            if (typeChanged || unitChanged) {
                ChannelLog("Another device (type %d, unit %d) answers at address %d\n",
                           int(t.m_nDeviceType), int(t.m_nUnitId), int(address));
                verdict = DeviceVerdict::kOther;
            }
            c.slaveType = t.m_nDeviceType;
            c.unitId = t.m_nUnitId;
            WriteKnownDevice(&reply);
        }
    }
    if (c.slaveType != 0 && wanted != 0 && c.slaveType != wanted) {
        q->SetStatus(kModbusStatusOtherDeviceType);
        q->SetItemsStatus(OPC_QUALITY_CONFIG_ERROR);
    }
    return verdict;
}

void CModbusChannel::FollowDeviceAt(DWORD address, const CProtocolQuery* polled, LONG status,
                                    DeviceVerdict verdict) {
    if (verdict == DeviceVerdict::kSame) return;
    const LONG slaveType = m_addressChecks.count(address) ? m_addressChecks[address].slaveType : 0;
    CProtocolQueryList& list = GetQueryList();
    for (int i = 0; i < list.GetSize(); ++i) {
        auto* q = dynamic_cast<CModbusQuery*>(list.GetAt(i));
        if (!q || q == polled || q->GetAddress() != address || q->GetItemCount() == 0) continue;
        q->Lock();
        // A query polled seldom (holding registers) would serve the values of a device that
        // is silent, or no longer there, as good until its own next poll. Its failed status
        // makes it due at the device's first answer (ResumeAddress).
        const LONG wanted = SlaveTypeOfItems(q);
        if (verdict == DeviceVerdict::kOther && slaveType != 0 && wanted != 0 &&
            wanted != slaveType) {
            q->SetStatus(kModbusStatusOtherDeviceType);
            q->SetItemsStatus(OPC_QUALITY_CONFIG_ERROR);
        } else {
            q->SetStatus(verdict == DeviceVerdict::kSilent ? status : kModbusStatusNotAnswered);
            q->SetItemsStatus(OPC_QUALITY_COMM_FAILURE);
        }
        SetQueryItemsValue(q, nullptr);
        q->Unlock();
    }
}

DWORD CModbusChannel::IdleBound(bool ethernet) {
    DWORD bound = INFINITE;
    if (ethernet) {
        const DWORD idle = TickDiff(GetTickCount(), m_dwLastPoll.load());
        bound = idle < m_dwKeepAliveIdle ? m_dwKeepAliveIdle - idle : 0;
    }
    std::lock_guard<std::mutex> guard(m_sessionLock);
    // An open session is closed in a pass kQuarneSessionIdle after its last write.
    if (m_bSessionsPending) bound = std::min<DWORD>(bound, kSessionPassMs);
    return bound;
}

HANDLE CModbusChannel::Run() {
    DebugLine("Started ModbusThread\n");
    m_dwLastPoll = GetTickCount();
    CModbusQuery sessionQuery(&m_queryEnv);
    sessionQuery.SetMaxTries(1);
    CRedundancyWatch redundancy(*this);
    ResetEvent(m_hThreadEnded);

    while (!IsSet(m_hStopEvent)) {
        if (m_nPollThreadUpdateRate > 0 && StopWait(m_hStopEvent, DWORD(m_nPollThreadUpdateRate)))
            break;
        // A line that went away is closed before a start opens it: the start must not keep it.
        CloseLostLine();
        // A start during an open asks for another: no query goes out on the line it replaces.
        while (m_openRequest.Take()) {
            m_bLineDown = OpenLine() != 0 && m_bLineDown;
            m_openRequest.AttemptEnded();
        }
        if (ReopenLostLine()) {
            Heartbeat();
            PublishStatus();
            if (StopWait(m_hStopEvent, 100)) break;
            continue;
        }
        ProcessItemLists();
        redundancy.Follow();
        const bool ethernet = IsEthernet();
        CProtocolQuery* next = GetQueryList().GetNextQuery(FALSE, 0);
        if (next) {
            DeviceVerdict verdict = DeviceVerdict::kSame;
            if (auto* q = dynamic_cast<CModbusQuery*>(next)) {
                q->Reset();
                DoQuery(q, m_hStopEvent, nullptr);
                m_dwLastPoll = GetTickCount();
                verdict = CheckDeviceAt(q);
                if (!IsActive()) {
                    q->SetStatus(kModbusStatusTimeout);
                    q->SetItemsStatus(OPC_QUALITY_COMM_FAILURE);
                }
                SetQueryItemsValue(q, nullptr);
            }
            const LONG status = next->GetStatus(TRUE);
            const bool answered = status == 0;
            const DWORD address = next->GetAddress();
            next->Unlock();
            if (IsActive()) FollowDeviceAt(address, next, status, verdict);
            if (answered || verdict == DeviceVerdict::kOther) GetQueryList().ResumeAddress(address);
        } else if (ethernet &&
                   HasTimeElapsed(GetTickCount(), m_dwLastPoll.load(), m_dwKeepAliveIdle)) {
            CModbusQuery keepAlive(&m_queryEnv);
            keepAlive.InitDiagnostics(255, 0, 0);
            keepAlive.SetMaxTries(Setting(kMbValNumRetry));
            DoQuery(&keepAlive, m_hStopEvent, nullptr);
            ++m_nKeepAlives;
            if (GetDebugLevel() > 1) {
                CHLVString line;
                line.Format(
                    "Run - Send FC08 query to keep the HLV - Quarne session open. Comm Status: %0x",
                    unsigned(keepAlive.GetStatus(TRUE)));
                DebugLine(line);
            }
            m_dwLastPoll = GetTickCount();
        } else {
            Heartbeat();
            if (IdleWait(DWORD(std::max<LONG>(m_nPollThreadUpdateRate, 0)), IdleBound(ethernet)))
                break;
        }
        PublishStatus();
        CloseIdleSessions(&sessionQuery, m_hStopEvent);
    }
    m_openRequest.Cancel();
    DebugLine("Stopped ModbusThread\n");
    return m_hThreadEnded;
}
