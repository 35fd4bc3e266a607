// Group reads and writes in process: synchronous I/O, the DA 2.0 and DA 1.0 asynchronous
// requests with their completions, cancellation, and the write path through the channels.
#include <gtest/gtest.h>

#include <future>

#include "servers/framework/tests/opc_fixtures.h"

using namespace opctest;
using hv::ComPtr;

namespace {

struct ReadResult {
    HRESULT hr = E_FAIL;
    OPCITEMSTATE* states = nullptr;
    HRESULT* errors = nullptr;
    ~ReadResult() {
        for (DWORD i = 0; states && i < n; ++i) VariantClear(&states[i].vDataValue);
        CoTaskMemFree(states);
        CoTaskMemFree(errors);
    }
    DWORD n = 0;
};

void SyncRead(IOPCSyncIO* io, OPCDATASOURCE source, std::vector<OPCHANDLE> h, ReadResult& r) {
    r.n = static_cast<DWORD>(h.size());
    r.hr = io->Read(source, r.n, h.data(), &r.states, &r.errors);
}

// A group with items "1.1.1" (client 1), "1.1.2" (client 2) and "2.1.3" (client 3, channel 2),
// values 10, 20 and 30, and a DA 2.0 sink.
struct IoSetup {
    OpcTestApp app;
    ServerAndGroup sg{TRUE};
    ComPtr<DataSink> sink = hv::com::MakeObject<DataSink>();
    AddResult r;
    OPCHANDLE h[3] = {};
    CDevDef* dev[3] = {};

    IoSetup() {
        EXPECT_NE(Advise(sg.items.Get(), IID_IOPCDataCallback, sink->Unknown()), 0u);
        ItemDefs defs;
        defs.Add("1.1.1", 1);
        defs.Add("1.1.2", 2);
        defs.Add("2.1.3", 3);
        Add(sg.items.Get(), defs, r);
        EXPECT_EQ(r.hr, S_OK);
        const char* ids[] = {"1.1.1", "1.1.2", "2.1.3"};
        for (int i = 0; i < 3; ++i) {
            h[i] = r.results[i].hServer;
            dev[i] = ChannelItem(app.Channel(i < 2 ? 0 : 1), ids[i]);
            SetValue(dev[i], 10 * (i + 1));
        }
        sg.group->UpdatePass();
    }
};

}  // namespace

TEST(OpcSyncIO, ReadTakesTheChannelItemsCurrentValues) {
    IoSetup s;
    ComPtr<IOPCSyncIO> io = s.sg.As<IOPCSyncIO>();
    for (OPCDATASOURCE source : {OPC_DS_CACHE, OPC_DS_DEVICE}) {
        SetValue(s.dev[0], 11 + source);
        ReadResult r;
        SyncRead(io.Get(), source, {s.h[0], s.h[2]}, r);
        ASSERT_EQ(r.hr, S_OK);
        EXPECT_EQ(r.states[0].hClient, 1u);
        EXPECT_EQ(r.states[0].wQuality, OPC_QUALITY_GOOD);
        EXPECT_EQ(r.states[0].vDataValue.vt, VT_I4);
        EXPECT_EQ(r.states[0].vDataValue.lVal, 11 + LONG(source));
        EXPECT_EQ(r.states[1].vDataValue.lVal, 30);
    }
    {
        ReadResult r;
        SyncRead(io.Get(), static_cast<OPCDATASOURCE>(3), {s.h[0]}, r);
        ASSERT_EQ(r.hr, S_OK);
        EXPECT_EQ(r.states[0].wQuality, OPC_QUALITY_BAD);
        EXPECT_EQ(r.states[0].vDataValue.vt, VT_EMPTY);
    }
    {
        ReadResult r;
        SyncRead(io.Get(), OPC_DS_CACHE, {s.h[1], 0xBAD}, r);
        ASSERT_EQ(r.hr, S_FALSE);
        EXPECT_EQ(r.errors[0], S_OK);
        EXPECT_EQ(r.errors[1], OPC_E_INVALIDHANDLE);
    }
    // An inactive item reads as out of service; the value comes in the requested type.
    HRESULT* errors = nullptr;
    ASSERT_EQ(s.sg.items->SetActiveState(1, &s.h[1], FALSE, &errors), S_OK);
    CoTaskMemFree(errors);
    VARTYPE asText = VT_BSTR;
    ASSERT_EQ(s.sg.items->SetDatatypes(1, &s.h[0], &asText, &errors), S_OK);
    CoTaskMemFree(errors);
    SetValue(s.dev[0], 77);
    s.sg.group->UpdatePass();
    ReadResult r;
    SyncRead(io.Get(), OPC_DS_DEVICE, {s.h[0], s.h[1]}, r);
    ASSERT_EQ(r.hr, S_OK);
    ASSERT_EQ(r.states[0].vDataValue.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(r.states[0].vDataValue.bstrVal), u"77");
    EXPECT_EQ(r.states[1].wQuality, OPC_QUALITY_OUT_OF_SERVICE);
}

TEST(OpcSyncIO, WriteConvertsAndAnswersEachItem) {
    IoSetup s;
    ItemDefs ro;
    ro.Add("1.1.4.ro", 4);
    AddResult rr;
    Add(s.sg.items.Get(), ro, rr);
    ASSERT_EQ(rr.hr, S_OK);
    s.app.Channel(1)->SetWriteResult(hr_(0xC0042086));
    ComPtr<IOPCSyncIO> io = s.sg.As<IOPCSyncIO>();

    OPCHANDLE h[] = {s.h[0], rr.results[0].hServer, s.h[1], s.h[2], 0xBAD};
    hv::Variant values[5];
    values[0]->vt = VT_R8;
    values[0]->dblVal = 3.6;
    values[1] = hv::Variant(LONG(1));
    values[2] = hv::Variant("abc");
    values[3] = hv::Variant(LONG(33));
    values[4] = hv::Variant(LONG(0));
    HRESULT* errors = nullptr;
    ASSERT_EQ(io->Write(5, h, reinterpret_cast<VARIANT*>(values), &errors), S_FALSE);
    const HRESULT kExpected[] = {S_OK, OPC_E_BADRIGHTS, DISP_E_TYPEMISMATCH, hr_(0xC0042086),
                                 OPC_E_INVALIDHANDLE};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(errors[i], kExpected[i]) << i;
    CoTaskMemFree(errors);
    // The caller's value was converted in place before it was stored and written.
    EXPECT_EQ(values[0]->vt, VT_I4);
    EXPECT_EQ(values[0]->lVal, 4);
    ReadResult r;
    SyncRead(io.Get(), OPC_DS_CACHE, {s.h[0]}, r);
    EXPECT_EQ(r.states[0].vDataValue.lVal, 4);

    // A channel in its watchdog state gives up the write at once.
    s.app.Channel(0)->SetStatusForTest(KVR_E_WATCHDOG_TIMEOUT);
    ASSERT_EQ(io->Write(1, &s.h[1], reinterpret_cast<VARIANT*>(&values[3]), &errors), S_FALSE);
    EXPECT_EQ(errors[0], COMM_ERROR_FATAL);
    CoTaskMemFree(errors);
    EXPECT_EQ(io->Write(1, &s.h[1], nullptr, &errors), E_POINTER);
}

// A device that takes its time with a write holds up that write only: the update passes of
// every group go on meanwhile.
TEST(OpcSyncIO, ASlowWriteDoesNotHoldUpTheUpdatePasses) {
    IoSetup s;
    ServerAndGroup other;
    ItemDefs defs;
    defs.Add("1.1.9", 9);
    AddResult r;
    Add(other.items.Get(), defs, r);
    CDevDef* watched = ChannelItem(s.app.Channel(0), "1.1.9");
    ComPtr<IOPCSyncIO> io = s.sg.As<IOPCSyncIO>();

    s.app.Channel(0)->CloseWriteGate();
    auto write = std::async(std::launch::async, [&] {
        hv::Variant v(LONG(5));
        HRESULT* errors = nullptr;
        const HRESULT hr = io->Write(1, &s.h[0], v.Get(), &errors);
        const HRESULT e = errors ? errors[0] : E_FAIL;
        CoTaskMemFree(errors);
        return hr == S_OK ? e : hr;
    });
    ASSERT_TRUE(fwcore::WaitUntil([&] { return s.dev[0]->GetWriteToken() != 0; }));
    SetValue(watched, 8);
    auto pass = std::async(std::launch::async, [&] { return other.group->UpdatePass(); });
    EXPECT_EQ(pass.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    s.app.Channel(0)->OpenWriteGate();
    EXPECT_TRUE(pass.get());
    EXPECT_EQ(write.get(), S_OK);
}

namespace {

// A second client's group holding the first group's first item: each side's sync I/O, and
// a write of one value through one of them that answers the item's own result.
struct TwoClientsOneItem {
    IoSetup s;
    ServerAndGroup other;
    AddResult r;
    ComPtr<IOPCSyncIO> first, second;
    TwoClientsOneItem() {
        ItemDefs defs;
        defs.Add("1.1.1", 7);
        Add(other.items.Get(), defs, r);
        first = s.sg.As<IOPCSyncIO>();
        second = other.As<IOPCSyncIO>();
    }
    static HRESULT Write(IOPCSyncIO* io, OPCHANDLE h, LONG value) {
        hv::Variant v(value);
        HRESULT* errors = nullptr;
        const HRESULT hr = io->Write(1, &h, v.Get(), &errors);
        const HRESULT e = errors ? errors[0] : hr;
        CoTaskMemFree(errors);
        return e;
    }
};

}  // namespace

// Two clients write one register at once: the second waits for the first to reach the
// device and then goes, so the device ends with the second value and each client's answer
// is true. A write still busy after the server's bound is refused with that cause.
TEST(OpcSyncIO, TheSecondOfTwoWritesOfAnItemWaitsForTheFirst) {
    TwoClientsOneItem t;
    ASSERT_EQ(t.r.hr, S_OK);
    IoSetup& s = t.s;
    AddResult& r = t.r;
    ComPtr<IOPCSyncIO>& first = t.first;
    ComPtr<IOPCSyncIO>& second = t.second;
    const auto write = &TwoClientsOneItem::Write;
    s.app.Channel(0)->CloseWriteGate();
    auto a = std::async(std::launch::async, [&] { return write(first.Get(), s.h[0], 5); });
    ASSERT_TRUE(fwcore::WaitUntil([&] { return s.dev[0]->GetWriteToken() != 0; }));
    const DWORD firstToken = s.dev[0]->GetWriteToken();
    auto b = std::async(std::launch::async,
                        [&] { return write(second.Get(), r.results[0].hServer, 6); });
    // The second waits; the first is not disturbed.
    EXPECT_EQ(b.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_EQ(s.dev[0]->GetWriteToken(), firstToken);
    s.app.Channel(0)->OpenWriteGate();
    EXPECT_EQ(a.get(), S_OK);
    EXPECT_EQ(b.get(), S_OK);
    ReadResult read;
    SyncRead(first.Get(), OPC_DS_CACHE, {s.h[0]}, read);
    EXPECT_EQ(read.states[0].vDataValue.lVal, 6);

    s.app.SetMaxBusySeconds(1);
    s.app.Channel(0)->CloseWriteGate();
    a = std::async(std::launch::async, [&] { return write(first.Get(), s.h[0], 8); });
    ASSERT_TRUE(fwcore::WaitUntil([&] { return s.dev[0]->GetWriteToken() != 0; }));
    EXPECT_EQ(write(second.Get(), r.results[0].hServer, 9), KVR_E_WRITE_PENDING);
    s.app.Channel(0)->OpenWriteGate();
    EXPECT_EQ(a.get(), S_OK);
}

// The first writer's job is done but the writer has not read its result yet: the waiting
// second write must not take the item and reset that result meanwhile.
TEST(OpcSyncIO, AFirstWritersResultIsItsOwnWhenASecondWaits) {
    TwoClientsOneItem t;
    ASSERT_EQ(t.r.hr, S_OK);
    IoSetup& s = t.s;
    AddResult& r = t.r;
    ComPtr<IOPCSyncIO>& first = t.first;
    ComPtr<IOPCSyncIO>& second = t.second;
    const auto write = &TwoClientsOneItem::Write;
    s.app.Channel(0)->CloseWriteGate();
    s.app.Channel(0)->LingerAfterNextWrite();
    auto a = std::async(std::launch::async, [&] { return write(first.Get(), s.h[0], 5); });
    ASSERT_TRUE(fwcore::WaitUntil([&] { return s.dev[0]->GetWriteToken() != 0; }));
    auto b = std::async(std::launch::async,
                        [&] { return write(second.Get(), r.results[0].hServer, 6); });
    EXPECT_EQ(b.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    s.app.Channel(0)->OpenWriteGate();
    EXPECT_EQ(a.get(), S_OK);
    s.app.Channel(0)->OpenWriteGate();
    EXPECT_EQ(b.get(), S_OK);
    ReadResult read;
    SyncRead(first.Get(), OPC_DS_CACHE, {s.h[0]}, read);
    EXPECT_EQ(read.states[0].vDataValue.lVal, 6);
}

TEST(OpcAsyncIO2, ReadWriteRefreshComplete) {
    IoSetup s;
    ComPtr<IOPCAsyncIO2> io = s.sg.As<IOPCAsyncIO2>();
    OPCHANDLE mixed[] = {s.h[0], 0xBAD};
    DWORD cancel = 0;
    HRESULT* errors = nullptr;
    ASSERT_EQ(io->Read(2, mixed, 7, &cancel, &errors), S_FALSE);
    EXPECT_EQ(cancel, 2u);  // the group's first id
    EXPECT_EQ(errors[1], OPC_E_INVALIDHANDLE);
    CoTaskMemFree(errors);
    ASSERT_TRUE(s.sink->WaitFor([&] { return s.sink->reads.size() == 1; }));
    {
        std::lock_guard<std::mutex> guard(s.sink->mu);
        const DataCall& c = s.sink->reads[0];
        EXPECT_EQ(c.transactionId, 7u);
        EXPECT_EQ(c.hGroup, 77u);
        ASSERT_EQ(c.handles.size(), 1u);
        EXPECT_EQ(c.ValueOf(1), 10);
        EXPECT_EQ(c.masterQuality, S_OK);
    }

    hv::Variant value(LONG(12));
    ASSERT_EQ(io->Write(1, &s.h[1], value.Get(), 8, &cancel, &errors), S_OK);
    EXPECT_EQ(cancel, 3u);
    CoTaskMemFree(errors);
    ASSERT_TRUE(s.sink->WaitFor([&] { return s.sink->writes.size() == 1; }));
    {
        std::lock_guard<std::mutex> guard(s.sink->mu);
        EXPECT_EQ(s.sink->writes[0].transactionId, 8u);
        EXPECT_EQ(s.sink->writes[0].handles, std::vector<OPCHANDLE>{2});
        EXPECT_EQ(s.sink->writes[0].errors, std::vector<HRESULT>{S_OK});
        EXPECT_EQ(s.sink->writes[0].masterError, S_OK);
    }

    ASSERT_EQ(io->Refresh2(OPC_DS_DEVICE, 9, &cancel), S_OK);
    ASSERT_TRUE(s.sink->WaitFor([&] {
        for (const DataCall& c : s.sink->changes)
            if (c.transactionId == 9) return c.handles.size() == 3;
        return false;
    }));
    EXPECT_EQ(io->Refresh2(OPC_DS_DEVICE, 9, nullptr), E_POINTER);
    EXPECT_EQ(io->Read(1, &s.h[0], 1, nullptr, &errors), E_INVALIDARG);
    EXPECT_EQ(io->Read(0, s.h, 1, &cancel, &errors), S_FALSE);
    CoTaskMemFree(errors);

    ServerAndGroup idle;
    ComPtr<IOPCAsyncIO2> idleIo = idle.As<IOPCAsyncIO2>();
    EXPECT_EQ(idleIo->Refresh2(OPC_DS_CACHE, 1, &cancel), E_FAIL);
}

// A waiting request that Cancel2 takes back is answered with OnCancelComplete, never with its
// completion; a request whose item is removed while it waits answers the item as gone.
TEST(OpcAsyncIO2, CancelAndRemovedItems) {
    IoSetup s;
    ComPtr<IOPCAsyncIO2> io = s.sg.As<IOPCAsyncIO2>();
    s.app.Channel(0)->CloseWriteGate();
    hv::Variant value(LONG(1));
    DWORD writeId = 0, readId = 0, goneId = 0;
    HRESULT* errors = nullptr;
    ASSERT_EQ(io->Write(1, &s.h[0], value.Get(), 100, &writeId, &errors), S_OK);
    CoTaskMemFree(errors);
    ASSERT_TRUE(fwcore::WaitUntil([&] { return s.dev[0]->GetWriteToken() != 0; }));
    ASSERT_EQ(io->Read(1, &s.h[1], 101, &readId, &errors), S_OK);
    CoTaskMemFree(errors);
    ASSERT_EQ(io->Read(1, &s.h[2], 102, &goneId, &errors), S_OK);
    CoTaskMemFree(errors);

    EXPECT_EQ(io->Cancel2(readId), S_OK);
    EXPECT_EQ(io->Cancel2(readId), E_FAIL);
    EXPECT_EQ(io->Cancel2(writeId), E_FAIL);  // already taken by the thread
    ASSERT_EQ(s.sg.items->RemoveItems(1, &s.h[2], &errors), S_OK);
    CoTaskMemFree(errors);
    s.sg.group->UpdatePass();  // destroys removed items: the request still holds its own

    s.app.Channel(0)->OpenWriteGate();
    ASSERT_TRUE(
        s.sink->WaitFor([&] { return !s.sink->cancels.empty() && !s.sink->reads.empty(); }));
    std::lock_guard<std::mutex> guard(s.sink->mu);
    EXPECT_EQ(s.sink->cancels, std::vector<DWORD>{101});
    ASSERT_EQ(s.sink->reads.size(), 1u);
    const DataCall& gone = s.sink->reads[0];
    EXPECT_EQ(gone.transactionId, 102u);
    EXPECT_EQ(gone.handles, std::vector<OPCHANDLE>{0});
    EXPECT_EQ(gone.errors, std::vector<HRESULT>{OPC_E_INVALIDHANDLE});
    EXPECT_EQ(gone.masterError, S_FALSE);
}

// A client whose completion releases its last reference to a removed group does not pull the
// group from under the thread that delivers.
TEST(OpcAsyncIO2, LastReleaseFromInsideACompletion) {
    IoSetup s;
    ComPtr<IOPCAsyncIO2> io = s.sg.As<IOPCAsyncIO2>();
    s.app.Channel(0)->CloseWriteGate();
    hv::Variant value(LONG(1));
    DWORD id = 0;
    HRESULT* errors = nullptr;
    ASSERT_EQ(io->Write(1, &s.h[0], value.Get(), 1, &id, &errors), S_OK);
    CoTaskMemFree(errors);
    ASSERT_EQ(io->Read(1, &s.h[1], 2, &id, &errors), S_OK);
    CoTaskMemFree(errors);
    ASSERT_EQ(s.sg.server->RemoveGroup(s.sg.hGroup, FALSE), S_OK);
    IOPCAsyncIO2* last = io.Detach();
    s.sg.items.Reset();
    s.sink->onRead = [last] { last->Release(); };
    s.app.Channel(0)->OpenWriteGate();
    // The group went with that release, and the channel item only it held with it.
    EXPECT_TRUE(
        fwcore::WaitUntil([&] { return ChannelItem(s.app.Channel(0), "1.1.2") == nullptr; }));
    EXPECT_EQ(s.sink->reads.size(), 1u);
}

TEST(OpcAsyncIO, StreamsOfReadsAndWrites) {
    IoSetup s;
    ComPtr<IOPCAsyncIO> io = s.sg.As<IOPCAsyncIO>();
    ComPtr<IDataObject> data = s.sg.As<IDataObject>();
    const DWORD dataFormat = OpcStreamFormatData();
    const DWORD writeFormat = OpcStreamFormatWriteComplete();
    DWORD tid = 0;
    HRESULT* errors = nullptr;
    EXPECT_EQ(io->Read(dataFormat, OPC_DS_CACHE, 1, s.h, &tid, &errors), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(io->Read(12345, OPC_DS_CACHE, 1, s.h, &tid, &errors), E_INVALIDARG);

    auto reads = hv::com::MakeObject<StreamSink>();
    auto writes = hv::com::MakeObject<StreamSink>();
    FORMATETC f{static_cast<CLIPFORMAT>(dataFormat), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    DWORD connection = 0;
    ASSERT_EQ(data->DAdvise(&f, 0, reads.Get(), &connection), S_OK);
    f.cfFormat = static_cast<CLIPFORMAT>(writeFormat);
    ASSERT_EQ(data->DAdvise(&f, 0, writes.Get(), &connection), S_OK);

    // One bad handle: nothing is queued.
    OPCHANDLE mixed[] = {s.h[0], 0xBAD};
    ASSERT_EQ(io->Read(dataFormat, OPC_DS_CACHE, 2, mixed, &tid, &errors), S_FALSE);
    EXPECT_EQ(errors[1], OPC_E_INVALIDHANDLE);
    CoTaskMemFree(errors);

    SetValue(s.dev[0], 14);
    ASSERT_EQ(io->Read(dataFormat, OPC_DS_CACHE, 1, s.h, &tid, &errors), S_OK);
    CoTaskMemFree(errors);
    ParsedStream p;
    ASSERT_TRUE(reads->WaitForTransaction(tid, false, p));
    ASSERT_GE(p.items.size(), 1u);
    EXPECT_EQ(p.items[0].hClient, 1u);
    EXPECT_EQ(p.items[0].lVal, 14);

    hv::Variant values[2] = {hv::Variant(LONG(3)), hv::Variant(LONG(4))};
    OPCHANDLE both[] = {s.h[0], s.h[2]};
    s.app.Channel(1)->SetWriteResult(E_FAIL);
    ASSERT_EQ(io->Write(writeFormat, 2, both, reinterpret_cast<VARIANT*>(values), &tid, &errors),
              S_OK);
    CoTaskMemFree(errors);
    ASSERT_TRUE(writes->WaitForCount(1));
    const std::vector<BYTE> w = writes->Stream(0);
    ASSERT_GE(w.size(), sizeof(OPCGROUPHEADERWRITE) + 2 * sizeof(OPCITEMHEADERWRITE));
    OPCGROUPHEADERWRITE head;
    OPCITEMHEADERWRITE items[2];
    std::memcpy(&head, w.data(), sizeof(head));
    std::memcpy(items, w.data() + sizeof(head), sizeof(items));
    EXPECT_EQ(head.dwItemCount, 2u);
    EXPECT_EQ(head.hClientGroup, 77u);
    EXPECT_EQ(head.dwTransactionID, tid);
    EXPECT_EQ(head.hrStatus, S_FALSE);
    EXPECT_EQ(items[0].hClient, 1u);
    EXPECT_EQ(items[0].dwError, S_OK);
    EXPECT_EQ(items[1].hClient, 3u);
    EXPECT_EQ(items[1].dwError, E_FAIL);

    EXPECT_EQ(io->Refresh(OpcStreamFormatDataTime(), OPC_DS_CACHE, &tid), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(io->Refresh(dataFormat, OPC_DS_DEVICE, &tid), S_OK);
    ASSERT_TRUE(reads->WaitForTransaction(tid, false, p));
    EXPECT_EQ(p.items.size(), 3u);
    EXPECT_EQ(io->Cancel(tid), E_FAIL);
}

// A read's completion carries the state read, time stamp included; neither a read nor a
// refresh is followed by an OnDataChange of what it carried: the pass sends only later changes.
TEST(OpcAsyncIO2, CompletionsAreNotSentAgainByThePass) {
    OpcTestApp app;
    ServerAndGroup sg(TRUE, u"G", 77, 3600000);  // later passes only when the test runs them
    auto sink = hv::com::MakeObject<DataSink>();
    ASSERT_NE(Advise(sg.items.Get(), IID_IOPCDataCallback, sink->Unknown()), 0u);
    ItemDefs defs;
    defs.Add("1.1.1", 1);
    defs.Add("1.1.2", 2);
    AddResult r;
    Add(sg.items.Get(), defs, r);
    CDevDef* dev[] = {ChannelItem(app.Channel(0), "1.1.1"), ChannelItem(app.Channel(0), "1.1.2")};
    SetValue(dev[0], 10);
    SetValue(dev[1], 20);
    // The group's own thread sends the first report as soon as the last value comes (a pass
    // of the test's beside it could send it twice).
    ASSERT_TRUE(sink->WaitFor([&] { return !sink->changes.empty(); }));
    EXPECT_EQ(sink->ChangeCount(), 1u);
    ComPtr<IOPCAsyncIO2> io = sg.As<IOPCAsyncIO2>();

    Sleep(2);  // a time stamp of its own
    SetValue(dev[0], 11);
    CItemState state;
    dev[0]->GetState(state);
    DWORD cancel = 0;
    HRESULT* errors = nullptr;
    ASSERT_EQ(io->Read(1, &r.results[0].hServer, 5, &cancel, &errors), S_OK);
    CoTaskMemFree(errors);
    ASSERT_TRUE(sink->WaitFor([&] { return sink->reads.size() == 1; }));
    {
        std::lock_guard<std::mutex> guard(sink->mu);
        const DataCall& c = sink->reads[0];
        EXPECT_EQ(c.ValueOf(1), 11);
        EXPECT_EQ(c.qualities[0], OPC_QUALITY_GOOD);
        EXPECT_EQ(CompareFileTime(&c.times[0], &state.ftUpdate), 0);
    }
    EXPECT_FALSE(sg.group->UpdatePass());
    EXPECT_EQ(sink->ChangeCount(), 1u);

    ASSERT_EQ(io->Refresh2(OPC_DS_DEVICE, 6, &cancel), S_OK);
    ASSERT_TRUE(sink->WaitFor([&] { return sink->changes.size() == 2; }));
    EXPECT_EQ(sink->LastChange().transactionId, 6u);
    EXPECT_EQ(sink->LastChange().handles.size(), 2u);
    EXPECT_FALSE(sg.group->UpdatePass());
    EXPECT_EQ(sink->ChangeCount(), 2u);

    SetValue(dev[1], 21);
    ASSERT_TRUE(sg.group->UpdatePass());
    const DataCall c = sink->LastChange();
    ASSERT_EQ(c.handles, std::vector<OPCHANDLE>{2});
    EXPECT_EQ(c.ValueOf(2), 21);
}

// A device read of an item a group polls asks the device too, as the register log's samples
// need: its answer is the device's value at the read, not the poll's last one.
TEST(OpcSyncIO, DeviceReadOfAPolledItemAsksTheDevice) {
    fwcore::TestDevice device;
    device.SetGeneration(3);
    OpcTestApp app(&device);
    ServerAndGroup sg(TRUE);
    ItemDefs defs;
    defs.Add("1.1.5", 1);
    AddResult r;
    Add(sg.items.Get(), defs, r);
    ASSERT_EQ(r.hr, S_OK);
    ComPtr<IOPCSyncIO> io = sg.As<IOPCSyncIO>();
    ASSERT_TRUE(fwcore::WaitUntil([&] {
        ReadResult rr;
        SyncRead(io.Get(), OPC_DS_CACHE, {r.results[0].hServer}, rr);
        return rr.states[0].wQuality == OPC_QUALITY_GOOD;
    }));
    device.SetGeneration(4);
    const LONG reads = app.Channel(0)->DeviceReads();
    ReadResult rr;
    SyncRead(io.Get(), OPC_DS_DEVICE, {r.results[0].hServer}, rr);
    ASSERT_EQ(rr.hr, S_OK);
    EXPECT_EQ(rr.states[0].wQuality, OPC_QUALITY_GOOD);
    EXPECT_EQ(rr.states[0].vDataValue.lVal, 54);
    EXPECT_EQ(app.Channel(0)->DeviceReads(), reads + 1);
    // A silent device: the read says so, though the poll's value is still good.
    device.SetSilent(true);
    ReadResult silent;
    SyncRead(io.Get(), OPC_DS_DEVICE, {r.results[0].hServer}, silent);
    EXPECT_EQ(silent.states[0].wQuality, OPC_QUALITY_COMM_FAILURE);
}

// A device read of an item that no group polls asks the device (a cache read answers "out of
// service"); a device that stays silent gives a bad quality, and a channel that cannot read
// on demand leaves the item out of service.
TEST(OpcSyncIO, DeviceReadOfAnInactiveItemAsksTheDevice) {
    fwcore::TestDevice device;
    device.SetGeneration(3);
    OpcTestApp app(&device);
    ServerAndGroup sg(TRUE);
    ItemDefs defs;
    defs.Add("1.1.5", 1, VT_EMPTY, FALSE);
    defs.Add("2.1.5", 2, VT_EMPTY, FALSE);  // channel 2 has no device read
    AddResult r;
    Add(sg.items.Get(), defs, r);
    ASSERT_EQ(r.hr, S_OK);
    ComPtr<IOPCSyncIO> io = sg.As<IOPCSyncIO>();
    struct Case {
        OPCDATASOURCE source;
        bool silent;
        WORD quality[2];
        bool asks;
    };
    const Case kCases[] = {
        {OPC_DS_CACHE, false, {OPC_QUALITY_OUT_OF_SERVICE, OPC_QUALITY_OUT_OF_SERVICE}, false},
        {OPC_DS_DEVICE, false, {OPC_QUALITY_GOOD, OPC_QUALITY_OUT_OF_SERVICE}, true},
        {OPC_DS_DEVICE, true, {OPC_QUALITY_COMM_FAILURE, OPC_QUALITY_OUT_OF_SERVICE}, true},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.source * 10 + k.silent);
        device.SetSilent(k.silent);
        const LONG before = device.Requests();
        ReadResult rr;
        SyncRead(io.Get(), k.source, {r.results[0].hServer, r.results[1].hServer}, rr);
        ASSERT_EQ(rr.hr, S_OK);
        EXPECT_EQ(rr.states[0].wQuality, k.quality[0]);
        EXPECT_EQ(rr.states[1].wQuality, k.quality[1]);
        EXPECT_EQ(device.Requests() > before, k.asks);
        if (k.quality[0] == OPC_QUALITY_GOOD) {
            EXPECT_EQ(rr.states[0].vDataValue.lVal, 53);
        }
    }
}
