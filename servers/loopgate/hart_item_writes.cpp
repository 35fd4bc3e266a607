// Item writes of the HART channel: one batch grouped into register write requests per
// device, each device's writes framed by command 130.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/win/sync.h"
#include "servers/loopgate/hart_channel.h"
#include "servers/loopgate/hart_merge.h"

namespace {

struct WriteStart {
    std::unique_ptr<WriteJob> job;
    CHartChannel* channel;
};

DWORD WriteJobThreadProc(LPVOID param) {
    std::unique_ptr<WriteStart> start(static_cast<WriteStart*>(param));
    if (!start || !start->job) return DWORD(-1);
    if (!start->channel) return 0;
    CHartChannel* channel = start->channel;
    const LONG result = channel->WriteItems(start->job.get());
    start->job.reset();
    channel->OperationThreadEnded();
    return DWORD(result);
}

}  // namespace

HRESULT CHartChannel::WriteDeviceAsync(WORD count, const WriteEntry* entries, DWORD token) {
    if (count == 0) return 0;
    if (!entries) return 0;
    auto* start =
        new (std::nothrow) WriteStart{std::unique_ptr<WriteJob>(new (std::nothrow) WriteJob), this};
    if (!start || !start->job) {
        delete start;
        AbandonWrites(entries, count, token, COMM_ERROR_FATAL);
        return 0;
    }
    start->job->dwCount = count;
    start->job->entries.assign(entries, entries + count);
    start->job->pChannel = this;
    start->job->dwToken = token;
    PresetWriteResults(entries, count, token);
    m_nRunningThreads.fetch_add(1);
    HANDLE thread = CreateThread(nullptr, 0, &WriteJobThreadProc, start, 0, nullptr);
    if (!thread) {
        m_nRunningThreads.fetch_sub(1);
        AbandonWrites(start->job->entries.data(), count, token, COMM_ERROR_FATAL);
        delete start;
        return 0;
    }
    ApplyThreadPriority(thread);
    CloseHandle(thread);
    return 0;
}

struct CHartChannel::DeviceIdentity {
    DWORD unitId = 0;
    LONG manufacturerId = 0;
    LONG deviceType = 0;
    DWORD version = 0;
    bool Positive() const { return unitId > 0 && manufacturerId > 0 && deviceType > 0; }
};

struct CHartChannel::HartWriteQuery {
    std::unique_ptr<CHartQuery> query;
    DWORD address;
    DeviceIdentity who;
    CDevDef* partOf = nullptr;  // a value written in parts: its item, completed by the last
};

// One write job's state across its steps: the entries in device and register order, the
// settings it runs with, and the register write requests made of them with each device's
// identity.
struct CHartChannel::HartWriteBatch {
    std::vector<WriteEntry> entries;
    std::vector<CDevDef*> items;
    DWORD token = 0;
    LONG tries = 0;
    LONG preambles = 0;
    LONG queryLength = 0;
    WORD revision = 0;
    std::vector<HartWriteQuery> queries;
    std::map<DWORD, LONG> failed;  // addresses whose identification failed, and its status
    std::map<DWORD, DeviceIdentity> identities;
};

LONG CHartChannel::WriteItems(WriteJob* job) {
    if (!job) return -1;
    WaitForOpenAttempt();
    std::lock_guard<std::mutex> serialised(m_writeJobLock);
    HartWriteBatch batch;
    const DWORD count = std::min<DWORD>(job->dwCount, DWORD(job->entries.size()));
    batch.entries.assign(job->entries.begin(), job->entries.begin() + count);
    std::stable_sort(batch.entries.begin(), batch.entries.end(),
                     [](const WriteEntry& a, const WriteEntry& b) {
                         const DWORD aa = a.pItem ? a.pItem->GetDeviceAddress() : 0;
                         const DWORD ba = b.pItem ? b.pItem->GetDeviceAddress() : 0;
                         if (aa != ba) return aa < ba;
                         const LONG ar = a.pItem ? a.pItem->GetAddressValue() : 0;
                         const LONG br = b.pItem ? b.pItem->GetAddressValue() : 0;
                         return ar < br;
                     });
    batch.tries = Setting(kValNumRetry);
    batch.preambles = Setting(kValPreamblesWhenSend);
    batch.queryLength = Setting(kValQueryLength);
    batch.token = job->dwToken;
    batch.revision = WORD(Setting(kValVersion));
    for (const auto& e : batch.entries) batch.items.push_back(e.pItem);

    BuildWriteQueries(batch);
    RunWriteQueries(batch);
    for (const auto& e : batch.entries) {
        if (!e.pItem) continue;
        e.pItem->ClearWriteToken(batch.token);
        e.pItem->Release();
    }
    return 0;
}

bool CHartChannel::ResolveWriteIdentity(HartWriteBatch& batch, CDevDef* item, DeviceIdentity* who) {
    const DWORD address = item->GetDeviceAddress();
    if (address > 63) {
        // A long address: the identity is the item id's, remembered for the device's others.
        if (auto known = batch.identities.find(address); known != batch.identities.end()) {
            *who = known->second;
            return true;
        }
        const ItemIdentity parsed = IdentityOfItem(item);
        if (!parsed.parsed || parsed.parsedAddress != address) return false;
        who->unitId = address;
        who->manufacturerId = parsed.manufacturerId;
        who->deviceType = parsed.deviceType;
        if (who->deviceType == 239) who->version = 0x2420001;
        batch.identities[address] = *who;
        return true;
    }
    // A polling address: the known device, else identified once for the whole batch.
    if (auto f = batch.failed.find(address); f != batch.failed.end()) {
        item->CompleteWrite(batch.token, f->second, nullptr);
        return false;
    }
    DWORD unitId = 0;
    LONG mfr = 0, code = 0;
    if (!m_known.Get(address, &unitId, &mfr, &code)) {
        HartIdentRecord rec;
        rec.id.m_nAddress = LONG(address);
        rec.id.m_nTryCount = batch.tries;
        rec.id.m_hCancelEvent = m_hStopEvent;
        const LONG found = Identify(&rec);
        if (found < 0 || rec.id.m_nStatus != 0) {
            const LONG status = MapWideDeviceStatus(found < 0 ? found : rec.id.m_nStatus);
            batch.failed[address] = status;
            item->CompleteWrite(batch.token, status, nullptr);
            return false;
        }
        m_known.Get(address, &unitId, &mfr, &code);
    }
    who->unitId = unitId;
    who->manufacturerId = mfr;
    who->deviceType = code;
    m_known.GetVersion(address, &who->version);
    return true;
}

void CHartChannel::BuildWriteQueries(HartWriteBatch& batch) {
    std::vector<CDevDef*>& items = batch.items;
    for (size_t i = 0; i < items.size(); ++i) {
        CDevDef* item = items[i];
        if (!item || item->GetDirection() != 1) continue;
        const DWORD address = item->GetDeviceAddress();
        DeviceIdentity who;
        if (!ResolveWriteIdentity(batch, item, &who)) continue;

        if (SupportsBlockRead(who.deviceType, who.version, TRUE)) {
            const bool merged =
                std::any_of(batch.queries.begin(), batch.queries.end(), [&](const auto& wq) {
                    return wq.address == address && wq.query->GetFunctionCode() == 202 &&
                           wq.query->MatchRegisterWrite(item, batch.queryLength);
                });
            if (merged) continue;
            auto q = std::make_unique<CHartQuery>(batch.revision, &m_queryEnv);
            if (!q->CreateRegisterWrite(item, who.unitId, who.manufacturerId, who.deviceType,
                                        batch.preambles))
                continue;
            q->SetMaxTries(batch.tries);
            batch.queries.push_back({std::move(q), address, who});
            continue;
        }
        if (CHartQuery::UniversalTextCommand(item) != 0) {
            auto q = std::make_unique<CHartQuery>(batch.revision, &m_queryEnv);
            if (!q->CreateUniversalTextWrite(item, who.unitId, who.manufacturerId, who.deviceType,
                                             batch.preambles))
                continue;
            q->SetMaxTries(batch.tries);
            batch.queries.push_back({std::move(q), address, who});
            continue;
        }
        // The run of writable entries of this device from here on.
        size_t run = i + 1;
        while (run < items.size() && items[run] && items[run]->GetDeviceAddress() == address &&
               items[run]->GetDirection() == 1)
            ++run;
        const int left = int(run - i);
        int n = 1;
        auto q = std::make_unique<CHartQuery>(batch.revision, &m_queryEnv);
        BOOL ok = FALSE;
        if (CHartQuery::FindRegisterBlock(items.data() + i, left, &n) && n > 1) {
            ok = q->CreateWriteRegisterBlock(address, who.unitId, items.data() + i, n,
                                             who.manufacturerId, who.deviceType, batch.preambles);
        } else if (CHartQuery::FindRegisterPair(items.data() + i, left, &n)) {
            // A pair of 2-byte registers, or one 4-byte register alone.
            ok = q->CreateWriteRegisterPair(address, who.unitId, items.data() + i, n,
                                            who.manufacturerId, who.deviceType, batch.preambles);
        } else if (const LONG registers = HartItemRegisters(item); registers > 2) {
            // Longer than one fixed write carries (a packed tag or descriptor, a double): in
            // parts of two registers, each its own request.
            for (LONG offset = 0; offset < registers; offset += 2) {
                auto part = std::make_unique<CHartQuery>(batch.revision, &m_queryEnv);
                const bool last = offset + 2 >= registers;
                if (!part->CreateWriteRegisterPart(address, who.unitId, item, offset, last,
                                                   who.manufacturerId, who.deviceType,
                                                   batch.preambles)) {
                    // Nothing of it goes out: a value that does not convert is not written
                    // in part.
                    while (!batch.queries.empty() && batch.queries.back().partOf == item)
                        batch.queries.pop_back();
                    break;
                }
                part->SetMaxTries(batch.tries);
                batch.queries.push_back({std::move(part), address, who, item});
            }
            continue;
        } else {
            n = 1;
            ok = q->CreateWriteRegister(address, who.unitId, items.data() + i, who.manufacturerId,
                                        who.deviceType, batch.preambles);
        }
        if (!ok) continue;
        // The entries the block or pair took are not visited again.
        i += size_t(std::max(n, 1) - 1);
        q->SetMaxTries(batch.tries);
        batch.queries.push_back({std::move(q), address, who});
    }
}

// Command 130 around a device's writes. A device whose identity is incomplete gets no 130;
// its "before" then reads "not answered", never the status another device left.
void CHartChannel::FrameWrites130(const HartWriteBatch& batch, CHartQuery& q130,
                                  const HartWriteQuery& wq, LONG mode) {
    const LONG extra = wq.query->GetExtraValue();
    if (!wq.who.Positive()) {
        q130.Reset();
        q130.SetCommStatus(QUERY_STATUS_NOT_ANSWERED, TRUE);
        q130.SetTransportResult(0);
        return;
    }
    q130.BuildCmd130(wq.address, wq.who.unitId, mode, wq.who.manufacturerId, wq.who.deviceType,
                     batch.preambles, extra);
    q130.SetMaxTries(batch.tries);
    q130.Reset();
    if (extra > 0) {
        DoQuery(&q130, m_hStopEvent, nullptr);
    } else {
        q130.MarkAnswered();
        q130.SetCommStatus(0, TRUE);
    }
}

void CHartChannel::RunWriteQueries(HartWriteBatch& batch) {
    CHartQuery before(batch.revision, &m_queryEnv), after(batch.revision, &m_queryEnv);
    before.SetMaxTries(batch.tries);
    after.SetMaxTries(batch.tries);
    const HartWriteQuery* previous = nullptr;
    // A value written in parts whose earlier part failed: its other parts are not sent, and
    // its item completes with that part's result.
    const CDevDef* failedValue = nullptr;
    LONG failedValueResult = 0;
    // A device that answered nothing to a write through all its tries is silent: its other
    // writes of the job are not sent, each would wait out the same tries (a cut-off upload of
    // hundreds of registers waited minutes), and they end with that write's result.
    std::map<DWORD, LONG> silent;
    for (const auto& wq : batch.queries) {
        if (auto s = silent.find(wq.address); s != silent.end()) {
            for (const auto& [slot, item] : wq.query->Items())
                if (item) item->CompleteWrite(batch.token, s->second, nullptr);
            continue;
        }
        if (previous && previous->address != wq.address) FrameWrites130(batch, after, *previous, 1);
        if (!previous || previous->address != wq.address) FrameWrites130(batch, before, wq, 2);
        CHartQuery* q = wq.query.get();
        if (wq.partOf && wq.partOf == failedValue) {
            for (const auto& [slot, item] : q->Items())
                if (item) item->CompleteWrite(batch.token, failedValueResult, nullptr);
            continue;
        }
        bool unanswered = false;
        if (before.GetStatus(TRUE) == 0) {
            q->BuildRequest();
            q->Reset();
            RunQueryWithRetry(q, m_hStopEvent, nullptr);
            previous = &wq;
            unanswered = q->GetBytesReceived() == 0;
        } else {
            q->SetTransportResult(kHartStatusNotSent);
        }
        LONG result = before.GetTransportResult();
        if (result == 0) result = before.GetStatus(TRUE);
        if (result == 0) result = q->GetTransportResult();
        if (result == 0) result = q->GetStatus(TRUE);
        result = MapWideDeviceStatus(result);
        if (unanswered && result != 0) silent[wq.address] = result;
        if (wq.partOf && result != 0) {
            failedValue = wq.partOf;
            failedValueResult = result;
        }
        for (const auto& [slot, item] : q->Items())
            if (item) item->CompleteWrite(batch.token, result, nullptr);
    }
    if (previous && before.GetStatus(TRUE) == 0) FrameWrites130(batch, after, *previous, 1);
}
