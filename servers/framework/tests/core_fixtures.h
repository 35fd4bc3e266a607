// A tiny protocol for the framework's channel tests: a server application, a channel whose
// poll loop talks to a device over a real socket pair, and the query it sends.
//
// Request: address, command 3, item count, then each item's slot (2 bytes, little-endian).
// Reply: address, 3, count, then per slot a 32-bit little-endian value slot * 10 + generation.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "platform/win/sync.h"
#include "platform/win/time.h"
#include "servers/common/registry_helper.h"
#include "servers/framework/app.h"
#include "servers/framework/channel.h"
#include "servers/framework/items.h"
#include "servers/framework/query.h"
#include "testing/wait.h"

namespace fwcore {

using hv::testing::WaitUntil;

// A data-source definition of a read-write (class 1) or read-only (class 2) item.
inline DataSourceDef MakeDef(LONG number, VARTYPE vt = VT_I4, LONG sourceClass = 1, LONG access = 3,
                             LONG kind = 2) {
    DataSourceDef d{};
    d.protocol = 3;
    d.number = number;
    d.sourceClass = sourceClass;
    d.kind = kind;
    d.updatePeriod = 10;
    d.vt = vt;
    d.access = access;
    d.dataType = 3;
    return d;
}

// The device: answers every request on its end of the socket pair until the pair closes.
class TestDevice {
public:
    TestDevice() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        m_server = fds[0];
        m_device = fds[1];
        m_thread = std::thread([this] { Serve(); });
    }
    ~TestDevice() {
        ::shutdown(m_server, SHUT_RDWR);
        m_thread.join();
        ::close(m_server);
        ::close(m_device);
    }
    int ServerEnd() const { return m_server; }
    void SetGeneration(LONG g) { m_generation = g; }
    void SetSilent(bool silent) { m_silent = silent; }
    LONG Requests() const { return m_requests.load(); }

private:
    void Serve() {
        BYTE buf[512];
        for (;;) {
            const ssize_t n = ::read(m_device, buf, sizeof(buf));
            if (n <= 0) return;
            ++m_requests;
            if (m_silent || n < 3) continue;
            const BYTE count = buf[2];
            std::vector<BYTE> reply = {buf[0], 3, count};
            for (BYTE i = 0; i < count && 3 + 2 * i + 1 < n; ++i) {
                const WORD slot = WORD(buf[3 + 2 * i] | (buf[4 + 2 * i] << 8));
                const DWORD v = DWORD(slot) * 10 + DWORD(m_generation.load());
                for (int b = 0; b < 4; ++b) reply.push_back(BYTE(v >> (8 * b)));
            }
            if (::write(m_device, reply.data(), reply.size()) < 0) return;
        }
    }

    int m_server = -1;
    int m_device = -1;
    std::atomic<LONG> m_generation{0};
    std::atomic<bool> m_silent{false};
    std::atomic<LONG> m_requests{0};
    std::thread m_thread;
};

class TestQuery : public CProtocolQuery {
public:
    BOOL BuildRequest() override {
        m_request[0] = static_cast<BYTE>(m_dwAddress);
        m_request[1] = 3;
        m_request[2] = static_cast<BYTE>(m_items.size());
        DWORD n = 3;
        for (auto& [slot, item] : m_items) {
            m_request[n++] = BYTE(slot);
            m_request[n++] = BYTE(slot >> 8);
        }
        m_dwRequestLength = n;
        m_dwExpectedLength = 3 + 4 * DWORD(m_items.size());
        m_bChanged = FALSE;
        return TRUE;
    }
    LONG GetFunctionCode() override { return 3; }

    // Sends the request on fd and decodes the reply into the items' value records.
    void Exchange(int fd) {
        BuildRequest();
        Reset();
        const DWORD sent = GetTickCount();
        const ssize_t w = ::write(fd, m_request, m_dwRequestLength);
        SetTransferResult(w == ssize_t(m_dwRequestLength) ? 0 : QUERY_STATUS_NO_ANSWER,
                          w > 0 ? DWORD(w) : 0, sent);
        DWORD got = 0;
        pollfd p{fd, POLLIN, 0};
        while (got<m_dwExpectedLength&& ::poll(&p, 1, 200)> 0) {
            const ssize_t r = ::read(fd, m_response + got, kBufferSize - got);
            if (r <= 0) break;
            got += DWORD(r);
        }
        if (got < m_dwExpectedLength) {
            SetCommStatus(QUERY_STATUS_NO_ANSWER, FALSE);
            SetResult(kDeviceStatusTimeout, got, GetTickCount());
            SetItemsStatus(OPC_QUALITY_COMM_FAILURE);
            return;
        }
        size_t i = 0;
        for (auto& [slot, item] : m_items) {
            const BYTE* v = m_response + 3 + 4 * i++;
            const DWORD value =
                DWORD(v[0]) | (DWORD(v[1]) << 8) | (DWORD(v[2]) << 16) | (DWORD(v[3]) << 24);
            CItemValue& rec = item->GetValueRecord();
            rec.wQuality = OPC_QUALITY_GOOD;
            GetSystemTimeAsFileTime(&rec.ftTime);
            if (rec.vValue.vt == VT_R4)
                rec.vValue.fltVal = float(value);
            else
                rec.vValue.lVal = LONG(value);
        }
        SetResult(0, got, GetTickCount());
    }
};

class TestChannel : public CChannel {
public:
    explicit TestChannel(TestDevice* device = nullptr) : CChannel(TRUE), m_device(device) {
        m_CurrentSettings.nValues[ChannelSettings::kEnabledValue] = 1;
        m_CurrentSettings.strTexts[ChannelSettings::kCommDeviceText] = "COM7";
        m_hWriteGate = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    }
    ~TestChannel() override {
        SetEvent(m_hWriteGate);
        CloseChannel();
        CloseHandle(m_hWriteGate);
        for (CDevDef* item : m_itemsToAdd) item->Release();
        for (CDevDef* item : m_itemsToRemove) item->Release();
    }

    CHLVString GetProgID() override { return CHLVString("Test.Server"); }

    HRESULT StartChannel() override {
        ++m_starts;
        if (m_CurrentSettings.strTexts[0] == "fail") return E_FAIL;
        if (CProtocolMasterApp* app = GetProtocolMasterApp()) ReadSettings(app->GetServerIniPath());
        StopThreads();
        if (!IsEnabled()) {
            m_bStarted = FALSE;
            return S_OK;
        }
        if (m_device) StartPollThread();
        StartWatchdog();
        m_bStarted = TRUE;
        return S_OK;
    }

    void AddItem(CDevDef* item) override {
        std::lock_guard<std::recursive_mutex> guard(m_itemQueueLock);
        item->AddRef();
        m_itemsToAdd.push_back(item);
    }
    void RemoveItem(CDevDef* item) override {
        std::lock_guard<std::recursive_mutex> guard(m_itemQueueLock);
        item->AddRef();
        m_itemsToRemove.push_back(item);
    }

    HANDLE Run() override {
        m_pollTid = GetCurrentThreadId();
        while (WaitForSingleObject(m_hStopEvent, 2) == WAIT_TIMEOUT) {
            TakeQueues();
            if (CProtocolQuery* q = m_queries.GetNextQuery(FALSE, 0)) {
                auto* tq = static_cast<TestQuery*>(q);
                if (tq->GetItemCount() > 0) {
                    std::lock_guard<std::recursive_mutex> guard(m_csChannel);
                    tq->Exchange(m_device->ServerEnd());
                    SetQueryItemsValue(tq, nullptr);
                    LogQuery(tq);
                    ++m_passes;
                } else {
                    tq->BuildRequest();
                }
                q->Unlock();
            }
            if (m_heartbeat) Heartbeat();
        }
        return m_hThreadEnded;
    }

    LONG WriteItems(WriteJob* job) override {
        // Bounded so that a test that forgets to open the gate still ends.
        WaitForSingleObject(m_hWriteGate, 60000);
        ++m_writeJobs;
        for (WriteEntry& e : job->entries) {
            if (!e.pItem) continue;
            if (e.dwPosition != m_skipPosition)
                e.pItem->CompleteWrite(job->dwToken, m_writeResult, nullptr);
            e.pItem->ClearWriteToken(job->dwToken);
        }
        if (m_lingerAfterWrite.exchange(false)) {
            // The writer is not told yet: give another client's waiting write the chance to
            // take the items (its own job waits at the gate) before this one reads its result.
            CloseWriteGate();
            fwcore::WaitUntil(
                [&] {
                    for (WriteEntry& e : job->entries)
                        if (e.pItem && e.pItem->GetWriteToken() != 0) return true;
                    return false;
                },
                1000);
        }
        for (WriteEntry& e : job->entries)
            if (e.pItem) e.pItem->Release();
        return 0;
    }

    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            for (const CHLVString& t : m_CurrentSettings.strTexts) ar << t;
            for (LONG v : m_CurrentSettings.nValues) ar << v;
            return;
        }
        // Read whole before anything changes.
        ChannelSettings s;
        for (CHLVString& t : s.strTexts) ar >> t;
        for (LONG& v : s.nValues) ar >> v;
        SetSettings(s);
    }

    // Test controls.
    void SetHeartbeat(bool on) { m_heartbeat = on; }
    void CloseWriteGate() { ResetEvent(m_hWriteGate); }
    void OpenWriteGate() { SetEvent(m_hWriteGate); }
    void SetWriteResult(HRESULT hr) { m_writeResult = hr; }
    // The next write job, once done, waits a moment for another writer before it returns.
    void LingerAfterNextWrite() { m_lingerAfterWrite = true; }
    // The entry of this position is skipped by the write jobs (no completion).
    void SetSkipPosition(DWORD position) { m_skipPosition = position; }
    void SetEnabled(bool on) {
        std::lock_guard<std::mutex> guard(m_settingsLock);
        m_CurrentSettings.nValues[ChannelSettings::kEnabledValue] = on ? 1 : 0;
    }
    void SetStatusForTest(LONG status) { m_nChannelStatus = status; }
    void SetInstanceName(const char* name) { m_strInstanceName = name; }
    LONG Passes() const { return m_passes.load(); }
    LONG Starts() const { return m_starts.load(); }
    DWORD PollTid() const { return m_pollTid.load(); }
    void ForgetPollTid() { m_pollTid = 0; }
    LONG WriteJobs() const { return m_writeJobs.load(); }
    TestQuery* Query() { return m_query; }

private:
    // The poll thread takes queued items into its one query (slot = register number).
    void TakeQueues() {
        std::list<CDevDef*> add, remove;
        {
            std::lock_guard<std::recursive_mutex> guard(m_itemQueueLock);
            add.swap(m_itemsToAdd);
            remove.swap(m_itemsToRemove);
        }
        if (add.empty() && remove.empty()) return;
        if (!m_query) {
            m_query = new TestQuery;
            m_query->SetAddress(1);
            m_query->SetPollInterval(0);
            m_queries.AddToFreeSlot(m_query);
        }
        m_query->Lock();
        for (CDevDef* item : add) {
            m_query->AddItem(0, WORD(item->GetRegisterNumber()), item);
            item->SetPolled(TRUE);
            item->Release();
        }
        for (CDevDef* item : remove) {
            m_query->RemoveItem(WORD(item->GetRegisterNumber()), nullptr);
            item->SetPolled(FALSE);
            item->Release();
        }
        m_query->SetQueryChanged();
        m_query->Unlock();
    }

    TestDevice* m_device;
    TestQuery* m_query = nullptr;  // owned by the query list
    std::atomic<bool> m_heartbeat{true};
    HANDLE m_hWriteGate;
    std::atomic<HRESULT> m_writeResult{S_OK};
    std::atomic<bool> m_lingerAfterWrite{false};
    std::atomic<DWORD> m_skipPosition{0xFFFFFFFF};
    std::atomic<LONG> m_passes{0};
    std::atomic<LONG> m_starts{0};
    std::atomic<DWORD> m_pollTid{0};
    std::atomic<LONG> m_writeJobs{0};
};

class TestApp : public CProtocolMasterApp {
public:
    CChannel* CreateChannel() override {
        ++m_created;
        if (m_refuseSlots > 0) {
            --m_refuseSlots;
            return nullptr;
        }
        return new TestChannel;
    }
    CChannel* GetChannelByName(const WCHAR*, LONG*, BOOL) override { return nullptr; }
    BOOL InitServer(LPCSTR moduleFolder, LPCSTR baseName, LPCSTR iniPath) override {
        m_initServerCalls++;
        if (m_holdLoad) WaitForSingleObject(m_holdLoad, 30000);
        const BOOL loaded = m_channels.Init(moduleFolder, baseName, iniPath);
        m_loaderSaw = GetChannel(0);
        return loaded;
    }
    BOOL StartComServerThread() override {
        // A COM thread that does nothing.
        m_dwComThreadId = GetCurrentThreadId();
        return TRUE;
    }
    BOOL InitInstance() override {
        return InitInstanceCommon(kGuid, "testgate", "testgate", "Testdev.ini", "tg_debug.log", 0,
                                  0) &&
               m_bEmbedded;
    }
    HRESULT SuspendClassObjects() override {
        ++m_suspends;
        return S_OK;
    }
    void ReadServerSettings(LPCSTR iniPath) override {
        if (m_holdSettings) WaitForSingleObject(m_holdSettings, 30000);
        CProtocolMasterApp::ReadServerSettings(iniPath);
    }
    bool ServedElsewhere() const override { return m_servedElsewhere; }

    static constexpr GUID kGuid = {
        0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01}};
    int m_created = 0;
    int m_refuseSlots = 0;
    int m_initServerCalls = 0;
    int m_suspends = 0;
    HANDLE m_holdLoad = nullptr;      // when set, InitServer makes the channels once it is set
    HANDLE m_holdSettings = nullptr;  // when set, the settings are read once it is set
    bool m_servedElsewhere = false;
    std::atomic<CChannel*> m_loaderSaw{nullptr};
};

// The registry value Status of channel number n (0-based) of the test server.
inline bool ReadRegistryStatus(LONG n, DWORD& value) {
    CHLVString key;
    key.Format("Communication\\Test.Server\\%d", n + 1);
    return CRegistryHelper::GetDWORD(HKEY_CURRENT_USER, CSuiteSubkey(key), "Status", value) != 0;
}

// A channel item registered with the channel; the caller holds one reference.
inline CDevDef* NewItem(CChannel* channel, const char* id, LONG number, VARTYPE vt = VT_I4,
                        LONG sourceClass = 1) {
    auto* item = new CDevDef;
    const DataSourceDef def = MakeDef(number, vt, sourceClass);
    const std::u16string wide(id, id + std::strlen(id));
    item->Init(wide.c_str(), 0, channel, 0, 1, &def);
    DWORD handle = 0;
    channel->RegisterItem(id, handle, item);
    item->AddRef();  // the caller's, as an OPC item holds one
    return item;
}

}  // namespace fwcore
