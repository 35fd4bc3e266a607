// Item writes of a Modbus channel: one client write grouped into function 16 blocks per
// device, each device switched into its write mode through register 0 before its registers
// are written and back afterwards, and every item told its outcome.
#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "servers/busgate/busgate_app.h"
#include "servers/busgate/modbus_channel.h"
#include "servers/common/driver_loader.h"
#include "servers/framework/app.h"
#include "servers/framework/device_db.h"
#include "servers/framework/items.h"

namespace {

// The item status of a write whose value the item did not take.
LONG WriteFailureStatus(HRESULT hr) {
    if (hr == KVR_E_WRITE_VALUE_ABOVE) return 63;
    if (hr == KVR_E_WRITE_VALUE_BELOW) return 64;
    return 66;
}

void FailItem(CDevDef* item, DWORD token, HRESULT result) {
    item->CompleteWrite(token, result, nullptr);
    item->SetStatus(WriteFailureStatus(result));
}

// A mode query that is taken as answered without going on the line.
void MarkAnswered(CModbusQuery& q) {
    q.Reset();
    q.SetTransportResult(0);
    q.SetStatus(0);
    q.SetBuildState(0);
}

// The device's exceptions for a register it has not or a value it does not take.
bool IsValueRefusal(LONG status) {
    return status == 2 || status == 3;
}

void ReleaseWriteEntries(const std::vector<WriteEntry>& entries, DWORD token) {
    for (const WriteEntry& e : entries) {
        if (!e.pItem) continue;
        if (e.pItem->GetWriteToken() == token) e.pItem->ClearWriteToken(token);
        e.pItem->Release();  // the pending write's reference
    }
}

}  // namespace

LONG CModbusChannel::WriteItems(WriteJob* job) {
    if (!job || job->dwCount == 0 || job->entries.empty()) return -1;
    WaitForOpenAttempt();
    std::lock_guard<std::mutex> serialised(m_writeLock);
    const DWORD count = std::min<DWORD>(job->dwCount, DWORD(job->entries.size()));
    std::vector<WriteEntry> entries(job->entries.begin(), job->entries.begin() + count);
    std::stable_sort(entries.begin(), entries.end(), [](const WriteEntry& a, const WriteEntry& b) {
        const DWORD aa = a.pItem ? a.pItem->GetDeviceAddress() : 0;
        const DWORD ba = b.pItem ? b.pItem->GetDeviceAddress() : 0;
        if (aa != ba) return aa < ba;
        const LONG ar = a.pItem ? a.pItem->GetRegisterNumber() : 0;
        const LONG br = b.pItem ? b.pItem->GetRegisterNumber() : 0;
        return ar < br;
    });
    const DWORD token = job->dwToken;
    const LONG tries = Setting(kMbValNumRetry);

    if (const LONG refusal = WriteRefusal(); refusal != 0) {
        for (const WriteEntry& e : entries)
            if (e.pItem) FailItem(e.pItem, token, refusal);
    } else {
        RunWriteQueries(BuildWriteQueries(entries, token, tries), token, tries);
    }
    ReleaseWriteEntries(entries, token);
    return 0;
}

LONG CModbusChannel::WriteRefusal() {
    // While the device database could not be loaded, no device's mode is known: a blocked or
    // read-only device must not be written, so none is. The backup side of a redundant pair
    // sends nothing, and says so rather than reporting writes it never made.
    if (!IsActive() && !IsDemoMode()) return ModbusResultCode(kModbusStatusFatal);
    if (auto* bg = dynamic_cast<CBusgateApp*>(GetProtocolMasterApp());
        bg && !bg->RetryDeviceDatabase())
        return ModbusResultCode(kModbusStatusWriteProtected);
    return 0;
}

std::vector<std::unique_ptr<CModbusQuery>> CModbusChannel::BuildWriteQueries(
    const std::vector<WriteEntry>& entries, DWORD token, LONG tries) {
    std::vector<std::unique_ptr<CModbusQuery>> queries;
    for (const WriteEntry& e : entries) {
        CDevDef* item = e.pItem;
        if (!item || item->GetDirection() != 1) continue;
        // A value that cannot be encoded fails its item; nothing goes out in its place.
        BYTE scratch[CProtocolQuery::kBufferSize];
        if (const HRESULT hr = CModbusQuery::EncodeWriteValue(item, scratch, LONG(sizeof scratch));
            FAILED(hr)) {
            FailItem(item, token, hr);
            continue;
        }
        if (std::any_of(queries.begin(), queries.end(),
                        [&](const auto& q) { return q->MergeWriteItem(item); }))
            continue;
        std::unique_ptr<CModbusQuery> q(new (std::nothrow) CModbusQuery(&m_queryEnv));
        if (!q || !q->InitBlockWrite(item)) {
            FailItem(item, token, ModbusResultCode(kModbusStatusFatal));
            continue;
        }
        if (const CDeviceInfo* driver = BusgateDeviceTypes().GetAt(item->GetDeviceType()))
            q->SetDeviceCode(WORD(driver->m_nDeviceType));
        q->SetMaxTries(tries);
        queries.push_back(std::move(q));
    }
    return queries;
}

void CModbusChannel::SwitchWriteModeOn(CModbusQuery& modeOn, const CModbusQuery& first,
                                       bool writable, LONG tries) {
    const DWORD address = first.GetAddress();
    const LONG mode = first.GetWriteEnableValue();
    const WORD code = first.GetDeviceCode();
    modeOn.InitWriteSingle(address, 0, WORD(std::max<LONG>(mode, 0)), code);
    modeOn.SetMaxTries(tries);
    modeOn.Reset();
    if (!writable) {
        MarkAnswered(modeOn);
        modeOn.SetBuildState(kModbusStatusWriteProtected);
    } else if (mode <= 0) {
        MarkAnswered(modeOn);
    } else if (code == kQuarneDeviceCode && GetSession(address).open) {
        // The session is still open from an earlier write: it only lives longer.
        NoteQuarneWrite(address, code);
        MarkAnswered(modeOn);
    } else {
        if (code == kQuarneDeviceCode) NoteQuarneWrite(address, code);
        modeOn.SetTransportResult(DoQuery(&modeOn, m_hStopEvent, nullptr));
    }
}

void CModbusChannel::SwitchWriteModeOff(CModbusQuery& modeOff, const CModbusQuery& previous,
                                        LONG tries) {
    modeOff.InitWriteSingle(previous.GetAddress(), 0, 0, previous.GetDeviceCode());
    modeOff.SetMaxTries(tries);
    modeOff.Reset();
    if (previous.GetWriteEnableValue() > 0 && previous.GetDeviceCode() != kQuarneDeviceCode)
        DoQuery(&modeOff, m_hStopEvent, nullptr);
    else
        MarkAnswered(modeOff);
}

LONG CModbusChannel::WriteAlone(CDevDef* item, WORD deviceCode, LONG tries) {
    CModbusQuery q(&m_queryEnv);
    if (!q.InitBlockWrite(item)) return kModbusStatusFatal;
    q.SetDeviceCode(deviceCode);
    q.SetMaxTries(tries);
    q.BuildRequest();
    q.Reset();
    q.SetTransportResult(DoQuery(&q, m_hStopEvent, nullptr));
    return q.GetTransportResult() != 0 ? q.GetTransportResult() : q.GetBuildState();
}

void CModbusChannel::RunWriteQueries(const std::vector<std::unique_ptr<CModbusQuery>>& queries,
                                     DWORD token, LONG tries) {
    CModbusQuery modeOn(&m_queryEnv), modeOff(&m_queryEnv);
    CProtocolMasterApp* app = GetProtocolMasterApp();
    CModbusQuery* switchedOn = nullptr;  // the device whose mode-on went through
    bool haveAddress = false;
    DWORD lastAddress = 0;
    // A device that answered nothing to a write through all its tries is silent: its other
    // writes of the job are not sent, each would wait out the same tries, and they end with
    // that write's result.
    std::map<DWORD, LONG> silent;
    for (const auto& owned : queries) {
        CModbusQuery* q = owned.get();
        const DWORD address = q->GetAddress();
        if (auto s = silent.find(address); s != silent.end()) {
            std::vector<CDevDef*> done;
            for (const auto& [reg, item] : q->Items()) {
                if (!item || std::find(done.begin(), done.end(), item) != done.end()) continue;
                done.push_back(item);
                const HRESULT hr = item->CompleteWrite(token, ModbusResultCode(s->second), nullptr);
                if (FAILED(hr)) item->SetStatus(WriteFailureStatus(hr));
            }
            continue;
        }
        // A device the database keeps from writes is never switched or written.
        CHLVString deviceId;
        const bool hasId = q->GetDeviceIdText(m_nChannelNumber + 1, deviceId);
        const bool writable = !hasId || IsQueryAllowed(LookUpDeviceMode(deviceId), 16);

        if (!haveAddress || address != lastAddress) {
            if (switchedOn) SwitchWriteModeOff(modeOff, *switchedOn, tries);
            switchedOn = nullptr;
            haveAddress = true;
            lastAddress = address;
            SwitchWriteModeOn(modeOn, *q, writable, tries);
            if (modeOn.GetBuildState() == 0 && modeOn.GetTransportResult() == 0) switchedOn = q;
        }

        const LONG modeOnCode = modeOn.GetBuildState();
        bool unanswered = false;
        if (modeOnCode != 0 || modeOn.GetTransportResult() != 0) {
            q->RecordAnswer(kModbusStatusFatal, 0, GetTickCount());
            q->SetStatus(kModbusStatusFatal);
            q->SetBuildState(kModbusStatusFatal);
        } else {
            q->BuildRequest();
            q->Reset();
            q->SetTransportResult(DoQuery(q, m_hStopEvent, nullptr));
            unanswered = q->GetBytesReceived() == 0;
        }

        LONG result = modeOn.GetTransportResult();
        if (result == 0) result = modeOnCode;
        if (result == 0) result = q->GetTransportResult();
        if (result == 0) result = q->GetBuildState();
        if (unanswered && result != 0) silent[address] = result;

        CDevice device;
        const bool listed = app && hasId && app->GetDevices().FindDevice(deviceId, &device);
        auto complete = [&](CDevDef* item, LONG code) {
            const HRESULT hr =
                item->CompleteWrite(token, ModbusResultCode(code), listed ? &device : nullptr);
            if (FAILED(hr)) item->SetStatus(WriteFailureStatus(hr));
        };
        std::vector<CDevDef*> items;
        for (const auto& [reg, item] : q->Items())
            if (item && std::find(items.begin(), items.end(), item) == items.end())
                items.push_back(item);
        // A value the device refuses (an address or a value it does not take) must not keep
        // its neighbours from it: each of the block's items goes again alone and gets its own
        // answer.
        if (IsValueRefusal(result) && items.size() > 1) {
            for (CDevDef* item : items) complete(item, WriteAlone(item, q->GetDeviceCode(), tries));
            continue;
        }
        for (CDevDef* item : items) complete(item, result);
    }
    if (switchedOn) SwitchWriteModeOff(modeOff, *switchedOn, tries);
}
