// Protocol mode change and gauge contact: a GPU exchange with a gauge in its own framing, the
// protocol register of a zov device, the protocol-switch telegram that brings a gauge back to
// Modbus at a new baud rate, and the device restart.
#include <strings.h>

#include <mutex>

#include "platform/win/sync.h"
#include "servers/busgate/gpu_query.h"
#include "servers/busgate/modbus_channel.h"
#include "servers/common/test_bounds.h"
#include "servers/framework/transaction.h"

namespace {

constexpr DWORD kContactBaud = 9600;
constexpr int kQuietReads = 30;
constexpr DWORD kQuietPause = 30;
constexpr int kBusyPassLimit = 20;
// The gauge's time to take up Modbus at its new rate after the protocol switch.
// HV_TEST_SENSORBUS_CONTACT_PAUSE_MS sets a shorter one for tests that only need the contact.
constexpr DWORD kContactPause = 4000;
DWORD ContactPause() {
    static const DWORD pause =
        hv::ShortenedForTests("HV_TEST_SENSORBUS_CONTACT_PAUSE_MS", kContactPause);
    return pause;
}
constexpr BYTE kSwitchAddress = 60;
constexpr DWORD kProtocolWriteId = DWORD(-15);

bool IsSet(HANDLE event) {
    return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

// The channel lock held for a scope (waiting without time-out).
class ChannelLockHold {
public:
    explicit ChannelLockHold(CLockHelper& lock) : lock_(lock) { lock_.Lock(); }
    ~ChannelLockHold() { lock_.Unlock(); }
    ChannelLockHold(const ChannelLockHold&) = delete;
    ChannelLockHold& operator=(const ChannelLockHold&) = delete;

private:
    CLockHelper& lock_;
};

}  // namespace

LONG CModbusChannel::RestartDevice(CTransaction* t) {
    return Diagnose(t, 1);
}

LONG CModbusChannel::ChangeProtocolMode(CTransaction* t) {
    if (!t) return E_INVALIDARG;
    LONG result = 0;
    if (IsDemoMode()) {
        result = 0;
    } else if (!IsActive()) {
        result = ModbusResultCode(kModbusStatusFatal);
    } else {
        switch (t->m_nProtocolMode) {
            case 1:
                result = GpuExchange(t);
                if (IsSet(t->m_hCancelEvent)) {
                    t->m_nStatus = kModbusStatusCancelled;
                    return result;
                }
                break;
            case 2:
                result = WriteProtocolRegister(t);
                break;
            case 4:
                result = ContactGauge(t);
                break;
            case 5:
                result = RestartDevice(t);
                break;
            default:
                result = KVR_E_COMMAND_NOT_SUPPORTED;
                break;
        }
    }
    t->m_nStatus = result;
    return result;
}

LONG CModbusChannel::WriteProtocolRegister(CTransaction* t) {
    if (strcasecmp(static_cast<const char*>(t->m_strTypeName), "zov") != 0)
        return KVR_E_COMMAND_NOT_SUPPORTED;
    CDevDef* item = nullptr;
    const HRESULT hr =
        CreateInternalItem(m_nChannelNumber, 75, DWORD(t->m_nAddress), "zov", "db.75", &item);
    if (FAILED(hr) || !item) return FAILED(hr) ? hr : E_FAIL;
    item->DetachChannel();
    std::vector<CDevDef*> items{item};
    ReadDevice(items, Setting(kMbValNumRetry));
    LONG status = item->GetStatus();
    if (status == 0) {
        const LONG one = 1;
        status = WriteInternalItems(items, &one, kProtocolWriteId);
    }
    item->Release();
    return ModbusResultCode(status);
}

LONG CModbusChannel::GpuExchange(CTransaction* t) {
    CEnrafGPUQuery q;
    q.InitRecordRequest(0, FALSE, t->m_nAddress);
    CSerialDevice& port = m_redundant.GetPrimary();
    const LONG baud = t->m_nModeValue;
    if (baud <= 0) return E_INVALIDARG;
    ChannelLockHold channelLock(*this);
    ChannelLockHold portLock(port);
    CommSettings kept;
    port.GetSettings(&kept);
    CommSettings gpu = kept;
    gpu.BaudRate = DWORD(baud);
    gpu.ByteSize = 7;
    gpu.Parity = ODDPARITY;
    port.SetSettings(gpu);
    SetSerialTimeouts(baud, FALSE);

    LONG status = kModbusStatusFatal;
    BOOL repeat = TRUE;
    while (repeat) {
        if (IsSet(t->m_hCancelEvent)) break;
        q.BuildRequest();
        DWORD sent = 0, got = 0, readStatus = 0, writeStatus = 0, tick = 0, start = 0, sendTick = 0,
              afterSend = 0;
        LONG r = port.Transact(q.GetRequestData(), q.GetQueryLength(), &sent, nullptr, 0, nullptr,
                               nullptr, &writeStatus, nullptr, &start, &sendTick, &afterSend);
        if (r == 0 && writeStatus == 0 && t->m_nAddress >= 0)
            r = port.ReadTimed(q.GetResponseData(), q.GetExpectedLength(), &got, &readStatus, &tick,
                               TRUE);
        q.SetTransportResult(r);
        if (r < 0) {
            status = kModbusStatusFatal;
            break;
        }
        q.SetResult(LONG(readStatus), got, tick);
        q.SetTransferResult(LONG(writeStatus), sent, sendTick);
        WORD quality = 0;
        q.Evaluate(&quality, LONG(writeStatus != 0 ? writeStatus : readStatus), &repeat);
        status = q.GetStatus(TRUE);
        LogQuery(&q);
    }
    q.SetBuildState(status);
    SetSerialTimeouts(LONG(kept.BaudRate), FALSE);
    port.SetSettings(kept);
    return ModbusResultCode(status);
}

LONG CModbusChannel::ContactGauge(CTransaction* t) {
    CSerialDevice& port = m_redundant.GetPrimary();
    port.GetSettings(&m_savedPortSettings);
    CommSettings work = m_savedPortSettings;
    const LONG baud = t->m_nModeValue;
    if (baud != LONG(m_savedPortSettings.BaudRate)) return E_INVALIDARG;
    const DWORD newBaud = baud == 4800 ? 4800 : 38400;
    const LONG tries = std::max<LONG>(work.RetryCount, 1);

    std::lock_guard<std::recursive_mutex> exchange(m_csChannel);
    ChannelLockHold channelLock(*this);
    int attempts = 0, busy = 0;
    bool reconfigure = true, success = false;
    LONG result = E_FAIL;
    try {
        while (attempts < tries && !success && !IsSet(t->m_hCancelEvent)) {
            if (reconfigure) {
                CommSettings slow = work;
                slow.BaudRate = kContactBaud;
                port.SetSettings(slow);
                port.SetTimeouts(0, 10000 / kContactBaud, 30, 1,
                                 DWORD(Setting(kMbValResponseTimeOut)));
            }
            WriteLog("Read a character to verify an end of a query\n");
            port.Purge();
            // The end of traffic: no byte, or the first empty read after bytes.
            bool sawByte = false, lastHadByte = false;
            for (int i = 0; i < kQuietReads; ++i) {
                BYTE b = 0;
                DWORD got = 0, status = 0;
                port.Read(&b, 1, &got, &status, FALSE);
                lastHadByte = got > 0;
                if (got > 0) {
                    sawByte = true;
                    continue;
                }
                if (sawByte) break;
                Sleep(kQuietPause);
            }
            if (lastHadByte) {
                if (++busy > kBusyPassLimit) break;
                reconfigure = false;
                Sleep(kQuietPause);
                continue;
            }
            CModbusQuery sw(&m_queryEnv);
            sw.InitProtocolSwitch(kSwitchAddress, BYTE(baud == 4800 ? 15 : 16));
            sw.SetMaxTries(tries);
            LONG sendResult = 0;
            BOOL repeat = TRUE;
            while (repeat) {
                sw.BuildRequest();
                DWORD sent = 0, writeStatus = 0, start = 0, sendTick = 0, afterSend = 0;
                sendResult = port.Transact(sw.GetRequestData(), sw.GetQueryLength(), &sent, nullptr,
                                           0, nullptr, nullptr, &writeStatus, nullptr, &start,
                                           &sendTick, &afterSend);
                if (sendResult < 0) {
                    sw.SetStatus(kModbusStatusFatal);
                    break;
                }
                sw.SetTransferResult(LONG(writeStatus), sent, sendTick);
                sw.EvaluateProtocolSwitch(LONG(writeStatus), &repeat);
                LogQuery(&sw);
            }
            if (sendResult == 0) {
                WriteLog("Replied to the gauge with cmd\n");
                CommSettings fast = work;
                fast.BaudRate = newBaud;
                port.SetSettings(fast);
                SetSerialTimeouts(LONG(newBaud), FALSE);
                WriteLog("Try to get in contact with the gauge\n");
                if (WaitForSingleObject(t->m_hCancelEvent, ContactPause()) == WAIT_OBJECT_0) break;
                const LONG identified = ReportSlaveID(t, 0);
                if (identified >= 0 && t->m_nStatus == 0) {
                    WriteLog("SUCCEES\n");
                    success = true;
                    result = identified;
                }
                reconfigure = true;
            }
            ++attempts;
            Sleep(kQuietPause);
        }
    } catch (...) {
        success = false;
    }
    if (!success) {
        port.SetSettings(m_savedPortSettings);
        SetSerialTimeouts(LONG(m_savedPortSettings.BaudRate), TRUE);
        result = E_FAIL;
    }
    return result;
}
