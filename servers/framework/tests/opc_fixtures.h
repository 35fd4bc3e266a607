// Test support of the OPC server objects: an application whose channels decode a tiny item id
// ("<channel>.<address>.<register>[.<type>]"), client sinks that record what the server sends,
// and helpers that set a channel item's value as the poll would.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/object.h"
#include "platform/opcda/opcda.h"
#include "platform/win/codepage.h"
#include "platform/win/time.h"
#include "servers/framework/app.h"
#include "servers/framework/opc_group.h"
#include "servers/framework/opc_server.h"
#include "servers/framework/opc_util.h"
#include "servers/framework/tests/core_fixtures.h"

#pragma GCC visibility push(hidden)

namespace opctest {

using hv::ComPtr;

// Item ids "<channel 1-32>.<address>.<register 1-99>[.i2|.r4|.ro|.bstr]": VT_I4 by default,
// ".ro" a read-only VT_I4; registers from 100 on are refused with OPC_E_INVALIDITEMID.
class OpcTestChannel : public fwcore::TestChannel {
public:
    explicit OpcTestChannel(fwcore::TestDevice* device = nullptr)
        : TestChannel(device), m_device(device), m_polled(device != nullptr) {}

    // One exchange with the device for the items, beside the poll (which it waits for).
    HRESULT ReadDevice(std::vector<CDevDef*>& items, LONG) override {
        if (!m_device) return E_NOTIMPL;
        ++m_deviceReads;
        fwcore::TestQuery q;
        q.SetAddress(1);
        for (CDevDef* item : items) q.AddItem(0, WORD(item->GetRegisterNumber()), item);
        {
            std::lock_guard<std::recursive_mutex> guard(m_csChannel);
            q.Exchange(m_device->ServerEnd());
        }
        SetQueryItemsValue(&q, nullptr);
        return S_OK;
    }

    // A channel without a device polls nothing: its items are not queued for a poll thread
    // (which would hold them), so the last OPC item on one lets the channel forget it.
    LONG DeviceReads() const { return m_deviceReads.load(); }

    void AddItem(CDevDef* item) override {
        if (m_polled) TestChannel::AddItem(item);
    }
    void RemoveItem(CDevDef* item) override {
        if (m_polled) TestChannel::RemoveItem(item);
    }

    HRESULT DecodeItem(const WCHAR* itemId, WORD* deviceType, DWORD* address, DataSourceDef* def,
                       BOOL) override {
        const std::string id = hv::FromUtf16(itemId);
        unsigned ch = 0, addr = 0, reg = 0;
        char type[16] = {};
        const int n = std::sscanf(id.c_str(), "%u.%u.%u.%15s", &ch, &addr, &reg, type);
        if (n < 3 || reg == 0 || reg >= 100) return OPC_E_INVALIDITEMID;
        VARTYPE vt = VT_I4;
        LONG access = 3, sourceClass = 1;
        if (n == 4) {
            if (!std::strcmp(type, "i2"))
                vt = VT_I2;
            else if (!std::strcmp(type, "r4"))
                vt = VT_R4;
            else if (!std::strcmp(type, "bstr"))
                vt = VT_BSTR;
            else if (!std::strcmp(type, "ro"))
                access = 1, sourceClass = 2;
            else
                return OPC_E_INVALIDITEMID;
        }
        *deviceType = 1;
        *address = addr;
        *def = fwcore::MakeDef(static_cast<LONG>(reg), vt, sourceClass, access);
        return S_OK;
    }

private:
    fwcore::TestDevice* const m_device;
    const bool m_polled;
    std::atomic<LONG> m_deviceReads{0};
};

// The application: channels in slots 0 and 1 (item ids "1...." and "2....").
class OpcTestApp : public fwcore::TestApp {
public:
    explicit OpcTestApp(fwcore::TestDevice* device = nullptr, int channels = 2) {
        for (int i = 0; i < channels; ++i) {
            auto* ch = new OpcTestChannel(i == 0 ? device : nullptr);
            GetChannels().SetAt(i, ch);
            ch->InitChannel(i);
            ch->StartChannel();
            m_channels[i] = ch;
        }
        SetServerState(OPC_STATUS_RUNNING);
    }
    void SetMaxBusySeconds(LONG n) { m_nMaxTimeForBusyItem = n; }
    CChannel* GetChannelByName(const WCHAR* name, LONG* index, BOOL) override {
        const std::string id = hv::FromUtf16(name);
        const int n = std::atoi(id.c_str());
        if (n < 1 || n > 32) return nullptr;
        if (index) *index = n - 1;
        return GetChannel(n - 1);
    }
    OpcTestChannel* Channel(int i) { return m_channels[i]; }

private:
    OpcTestChannel* m_channels[2] = {};
};

inline LPWSTR W(std::u16string& s) {
    return s.data();
}

// Item definitions whose id strings live as long as the set.
struct ItemDefs {
    std::vector<std::u16string> ids;
    std::vector<OPCITEMDEF> defs;
    void Add(const char* id, OPCHANDLE hClient, VARTYPE vt = VT_EMPTY, BOOL active = TRUE) {
        ids.push_back(hv::ToUtf16(id));
        OPCITEMDEF d{};
        d.bActive = active;
        d.hClient = hClient;
        d.vtRequestedDataType = vt;
        defs.push_back(d);
    }
    OPCITEMDEF* Data() {
        for (size_t i = 0; i < defs.size(); ++i) defs[i].szItemID = ids[i].data();
        return defs.data();
    }
    DWORD Count() const { return static_cast<DWORD>(defs.size()); }
};

// AddItems results, freed with the object.
struct AddResult {
    HRESULT hr = E_FAIL;
    OPCITEMRESULT* results = nullptr;
    HRESULT* errors = nullptr;
    ~AddResult() {
        CoTaskMemFree(results);
        CoTaskMemFree(errors);
    }
};

inline void Add(IOPCItemMgt* mgt, ItemDefs& defs, AddResult& r) {
    r.hr = mgt->AddItems(defs.Count(), defs.Data(), &r.results, &r.errors);
}

// Sets a text item's value (good) as a poll would.
inline void SetText(CDevDef* item, const char16_t* text) {
    CItemValue rec;
    rec.wQuality = OPC_QUALITY_GOOD;
    rec.vValue.vt = VT_BSTR;
    rec.vValue.bstrVal = SysAllocString(text);
    item->UpdateValue(&rec, FALSE, nullptr, 0, FALSE);
}

// Sets a channel item's value and quality as a poll would.
inline void SetValue(CDevDef* item, LONG value, WORD quality = OPC_QUALITY_GOOD) {
    CItemValue rec;
    rec.wQuality = quality;
    rec.vValue.vt = item->GetVarType();
    if (rec.vValue.vt == VT_R4)
        rec.vValue.fltVal = static_cast<FLOAT>(value);
    else if (rec.vValue.vt == VT_I2)
        rec.vValue.iVal = static_cast<SHORT>(value);
    else
        rec.vValue.lVal = value;
    GetSystemTimeAsFileTime(&rec.ftTime);
    item->UpdateValue(&rec, FALSE, nullptr, 0, FALSE);
}

// The channel item of an id on channel 1 (null when none is registered).
inline CDevDef* ChannelItem(CChannel* channel, const char* id) {
    DWORD h = 0;
    return channel->FindItemHandle(id, h) ? channel->GetItemByHandle(h) : nullptr;
}

// One OnDataChange / OnReadComplete call as the sink saw it.
struct DataCall {
    DWORD transactionId = 0;
    OPCHANDLE hGroup = 0;
    HRESULT masterQuality = S_OK;
    HRESULT masterError = S_OK;
    std::vector<OPCHANDLE> handles;
    std::vector<LONG> values;  // as VT_I4 (0 when not convertible)
    std::vector<VARTYPE> types;
    std::vector<WORD> qualities;
    std::vector<FILETIME> times;
    std::vector<HRESULT> errors;

    LONG ValueOf(OPCHANDLE h) const {
        for (size_t i = 0; i < handles.size(); ++i)
            if (handles[i] == h) return values[i];
        return -1;
    }
};

struct WriteCall {
    DWORD transactionId = 0;
    HRESULT masterError = S_OK;
    std::vector<OPCHANDLE> handles;
    std::vector<HRESULT> errors;
};

// An IOPCDataCallback that records every call; it can be told to fail.
class DataSink final : public hv::com::Object<DataSink, IOPCDataCallback> {
public:
    HRESULT OnDataChange(DWORD tid, OPCHANDLE g, HRESULT mq, HRESULT me, DWORD n, OPCHANDLE* h,
                         VARIANT* v, WORD* q, FILETIME* t, HRESULT* e) override {
        Record(changes, tid, g, mq, me, n, h, v, q, t, e);
        if (onChange) onChange();
        return fail;
    }
    HRESULT OnReadComplete(DWORD tid, OPCHANDLE g, HRESULT mq, HRESULT me, DWORD n, OPCHANDLE* h,
                           VARIANT* v, WORD* q, FILETIME* t, HRESULT* e) override {
        Record(reads, tid, g, mq, me, n, h, v, q, t, e);
        if (onRead) onRead();
        return fail;
    }
    HRESULT OnWriteComplete(DWORD tid, OPCHANDLE, HRESULT me, DWORD n, OPCHANDLE* h,
                            HRESULT* e) override {
        std::lock_guard<std::mutex> guard(mu);
        WriteCall c;
        c.transactionId = tid;
        c.masterError = me;
        c.handles.assign(h, h + n);
        c.errors.assign(e, e + n);
        writes.push_back(c);
        cv.notify_all();
        return fail;
    }
    HRESULT OnCancelComplete(DWORD tid, OPCHANDLE) override {
        std::lock_guard<std::mutex> guard(mu);
        cancels.push_back(tid);
        cv.notify_all();
        return fail;
    }

    // Waits (bounded, generous) until pred holds under the sink's lock.
    template <class P>
    bool WaitFor(P pred, int ms = 30000) {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(); });
    }
    size_t ChangeCount() {
        std::lock_guard<std::mutex> guard(mu);
        return changes.size();
    }
    DataCall LastChange() {
        std::lock_guard<std::mutex> guard(mu);
        return changes.empty() ? DataCall{} : changes.back();
    }

    std::mutex mu;  // guards the records
    std::condition_variable cv;
    std::vector<DataCall> changes, reads;
    std::vector<WriteCall> writes;
    std::vector<DWORD> cancels;
    std::atomic<HRESULT> fail{S_OK};
    std::function<void()> onChange;  // called outside the lock, after recording
    std::function<void()> onRead;

private:
    void Record(std::vector<DataCall>& to, DWORD tid, OPCHANDLE g, HRESULT mq, HRESULT me, DWORD n,
                OPCHANDLE* h, VARIANT* v, WORD* q, FILETIME* t, HRESULT* e) {
        DataCall c;
        c.transactionId = tid;
        c.hGroup = g;
        c.masterQuality = mq;
        c.masterError = me;
        for (DWORD i = 0; i < n; ++i) {
            c.handles.push_back(h[i]);
            c.types.push_back(v[i].vt);
            hv::Variant x;
            c.values.push_back(SUCCEEDED(VariantChangeType(x.Get(), &v[i], 0, VT_I4)) ? x->lVal
                                                                                      : 0);
            c.qualities.push_back(q[i]);
            c.times.push_back(t[i]);
            c.errors.push_back(e[i]);
        }
        std::lock_guard<std::mutex> guard(mu);
        to.push_back(std::move(c));
        cv.notify_all();
    }
};

// An IAdviseSink that keeps a copy of every stream it receives.
class StreamSink final : public hv::com::Object<StreamSink, IAdviseSink> {
public:
    void OnDataChange(FORMATETC* f, STGMEDIUM* m) override {
        std::vector<BYTE> bytes;
        if (m && m->tymed == TYMED_HGLOBAL && m->hGlobal) {
            const SIZE_T n = GlobalSize(m->hGlobal);
            auto* p = static_cast<const BYTE*>(GlobalLock(m->hGlobal));
            bytes.assign(p, p + n);
            GlobalUnlock(m->hGlobal);
        }
        std::lock_guard<std::mutex> guard(mu);
        formats.push_back(f ? f->cfFormat : 0);
        streams.push_back(std::move(bytes));
        cv.notify_all();
    }
    void OnViewChange(DWORD, LONG) override {}
    void OnRename(IMoniker*) override {}
    void OnSave() override {}
    void OnClose() override {}

    bool WaitForCount(size_t n, int ms = 30000) {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::milliseconds(ms),
                           [&] { return streams.size() >= n; });
    }
    // Waits for a data stream of that transaction and parses it.
    bool WaitForTransaction(DWORD tid, bool withTime, struct ParsedStream& out, int ms = 30000);
    std::vector<BYTE> Stream(size_t i) {
        std::lock_guard<std::mutex> guard(mu);
        return streams.at(i);
    }

    std::mutex mu;  // guards the records
    std::condition_variable cv;
    std::vector<CLIPFORMAT> formats;
    std::vector<std::vector<BYTE>> streams;
};

// The bytes of a global memory block.
inline std::vector<BYTE> Bytes(HGLOBAL h) {
    auto* p = static_cast<const BYTE*>(GlobalLock(h));
    std::vector<BYTE> out(p, p + GlobalSize(h));
    GlobalUnlock(h);
    return out;
}

// A parsed DA 1.0 data stream.
struct ParsedItem {
    OPCHANDLE hClient;
    WORD wQuality;
    VARTYPE vt;
    LONG lVal;
    std::vector<std::u16string> strings;  // a BSTR, or each element of a BSTR array
};
struct ParsedStream {
    OPCGROUPHEADER head{};
    std::vector<ParsedItem> items;
};

inline bool ParseDataStream(const std::vector<BYTE>& s, bool withTime, ParsedStream& out) {
    if (s.size() < sizeof(OPCGROUPHEADER)) return false;
    std::memcpy(&out.head, s.data(), sizeof(OPCGROUPHEADER));
    if (out.head.dwSize > s.size()) return false;
    const size_t hsize = withTime ? sizeof(OPCITEMHEADER1) : sizeof(OPCITEMHEADER2);
    auto readBstr = [&](size_t& at, std::u16string& text) {
        if (at + 4 > out.head.dwSize) return false;
        DWORD bytes;
        std::memcpy(&bytes, &s[at], 4);
        at += 4;
        if (at + bytes + 2 > out.head.dwSize) return false;
        text.resize(bytes / 2);
        std::memcpy(text.data(), &s[at], bytes);
        at += bytes + 2;
        return true;
    };
    for (DWORD i = 0; i < out.head.dwItemCount; ++i) {
        OPCITEMHEADER2 h;
        const size_t at = sizeof(OPCGROUPHEADER) + i * hsize;
        if (at + hsize > s.size()) return false;
        std::memcpy(&h, &s[at], sizeof(h));
        size_t v = h.dwValueOffset;
        if (v + sizeof(VARIANT) > out.head.dwSize) return false;
        VARIANT var;
        std::memcpy(&var, &s[v], sizeof(VARIANT));
        v += sizeof(VARIANT);
        ParsedItem item{h.hClient, h.wQuality, var.vt, var.lVal, {}};
        if (var.vt == VT_BSTR) {
            item.strings.emplace_back();
            if (!readBstr(v, item.strings.back())) return false;
        } else if (var.vt == (VT_ARRAY | VT_BSTR)) {
            WORD dims;
            DWORD cb, count;
            std::memcpy(&dims, &s[v], 2);
            std::memcpy(&cb, &s[v + 4], 4);
            std::memcpy(&count, &s[v + 16], 4);
            v += 16 + 8 * dims + size_t(count) * cb;
            for (DWORD k = 0; k < count; ++k) {
                item.strings.emplace_back();
                if (!readBstr(v, item.strings.back())) return false;
            }
        }
        out.items.push_back(std::move(item));
    }
    return true;
}

inline bool StreamSink::WaitForTransaction(DWORD tid, bool withTime, ParsedStream& out, int ms) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        for (const auto& bytes : streams) {
            ParsedStream p;
            if (ParseDataStream(bytes, withTime, p) && p.head.dwTransactionID == tid) {
                out = std::move(p);
                return true;
            }
        }
        return false;
    });
}

// An IOPCShutdown sink.
class ShutdownSink final : public hv::com::Object<ShutdownSink, IOPCShutdown> {
public:
    HRESULT ShutdownRequest(LPCWSTR reason) override {
        if (onRequest) onRequest();
        std::lock_guard<std::mutex> guard(mu);
        reasons.emplace_back(reason ? reason : u"");
        return fail;
    }
    std::vector<std::u16string> Reasons() {
        std::lock_guard<std::mutex> guard(mu);
        return reasons;
    }
    std::mutex mu;  // guards reasons
    std::vector<std::u16string> reasons;
    HRESULT fail = S_OK;
    std::function<void()> onRequest;
};

// Advises sink on the container's point for iid; returns the cookie (0 on failure).
inline DWORD Advise(IUnknown* container, REFIID iid, IUnknown* sink) {
    ComPtr<IConnectionPointContainer> cpc;
    if (FAILED(container->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid()))) return 0;
    ComPtr<IConnectionPoint> cp;
    if (FAILED(cpc->FindConnectionPoint(iid, cp.Put()))) return 0;
    DWORD cookie = 0;
    return SUCCEEDED(cp->Advise(sink, &cookie)) ? cookie : 0;
}

// A server with one group; the group's object is reached for driving passes directly.
struct ServerAndGroup {
    ComPtr<OPCServer> server = CreateOPCServer();
    ComPtr<IOPCItemMgt> items;
    OPCHANDLE hGroup = 0;
    OPCGroupBase* group = nullptr;  // owned through items

    explicit ServerAndGroup(BOOL active = FALSE, const char16_t* name = u"G",
                            OPCHANDLE hClient = 77, DWORD rate = 1000) {
        DWORD revised = 0;
        EXPECT_TRUE(SUCCEEDED(server->AddGroup(name, active, rate, hClient, nullptr, nullptr, 1033,
                                               &hGroup, &revised, IID_IOPCItemMgt,
                                               reinterpret_cast<LPUNKNOWN*>(items.Put()))));
        group = server->FindGroupByName(name).Get();
    }
    template <class I>
    ComPtr<I> As() {
        ComPtr<I> p;
        items->QueryInterface(uuidof<I>(), p.PutVoid());
        return p;
    }
};

}  // namespace opctest

#pragma GCC visibility pop
