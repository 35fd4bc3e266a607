// The OPC server objects across processes: a real server process (opc_testserver, on the
// framework with the test protocol) and clients in this process and in forked ones, through
// platform/rpc.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "platform/rpc/rpc.h"
#include "servers/framework/tests/opc_fixtures.h"
#include "servers/framework/tests/opc_rpc_ids.h"
#include "testing/root.h"

using namespace opctest;
using hv::ComPtr;

namespace {

// The helpers report through return values instead of assertions, so a forked client can use them
// too and turn a failure into an exit code.
class CrossProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // Servers are started detached; as subreaper this process can still reap them.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        hv::testing::StageRoot();
        // Create finds the class by its ProgID, so the registration has to succeed before a test
        // asks for a server.
        ASSERT_EQ(hv::testing::RunProgram(opcrpc::kServerProgram, {"regserver"}), 0);
    }

    // A client's COM; called after any fork.
    static void StartCom() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

    // Goes through the ProgID rather than kServerClsid, so the registered name is tested as well.
    // CLSCTX_LOCAL_SERVER rules out an object inside this process. A failed lookup is returned
    // unchanged.
    static HRESULT Create(ComPtr<IOPCServer>* out) {
        CLSID clsid{};
        if (HRESULT hr = CLSIDFromProgID(opcrpc::kServerProgIdW, &clsid); FAILED(hr)) return hr;
        return CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IOPCServer,
                                out->PutVoid());
    }

    // The pid is read out of the vendor text in the server's status. A failed call, a missing text
    // or one that does not match all give -1, so callers check for a value above 0.
    static pid_t ServerPid(IOPCServer* server) {
        OPCSERVERSTATUS* s = nullptr;
        if (server->GetStatus(&s) != S_OK || !s) return -1;
        int pid = -1;
        if (s->szVendorInfo)
            std::sscanf(hv::FromUtf16(s->szVendorInfo).c_str(), "opc test server pid %d", &pid);
        // The text is an allocation of its own, reachable only through the struct, so it is freed
        // first.
        CoTaskMemFree(s->szVendorInfo);
        CoTaskMemFree(s);
        return pid;
    }

    // Two outcomes count as ended: this call reaped the process, or it is not a child of ours and
    // signal 0 finds no such process. A running child makes waitpid return 0, and a running
    // process that is not our child still accepts signal 0, so in both cases the wait goes on.
    static bool Ends(pid_t pid) {
        return fwcore::WaitUntil([pid] {
            int status = 0;
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            return r == pid || (r < 0 && errno == ECHILD && ::kill(pid, 0) != 0);
        });
    }

    // hr starts as a failure, so a Group that was never filled in cannot pass for a created one.
    struct Group {
        ComPtr<IOPCItemMgt> items;
        OPCHANDLE handle = 0;
        HRESULT hr = E_FAIL;
        DWORD revised = 0;
    };
    // The default rate of 1000 is one the server accepts as it is, giving S_OK; a request for 100
    // is revised to 1000. The 500 is the client's handle for the group, which comes back in the
    // stream header.
    static Group AddGroup(IOPCServer* server, LPCWSTR name, BOOL active, DWORD rate = 1000) {
        Group g;
        g.hr =
            server->AddGroup(name, active, rate, 500, nullptr, nullptr, 1033, &g.handle, &g.revised,
                             IID_IOPCItemMgt, reinterpret_cast<LPUNKNOWN*>(g.items.Put()));
        return g;
    }

    // Merges the two levels of result. S_FALSE from Write is a success code, so a refused item
    // shows only in errors[0], and that is what the caller gets; if the call itself failed, its
    // own code wins.
    static HRESULT WriteOne(IOPCItemMgt* items, OPCHANDLE h, LONG value) {
        ComPtr<IOPCSyncIO> io = ComPtr<IOPCItemMgt>(items).As<IOPCSyncIO>();
        if (!io) return E_NOINTERFACE;
        hv::Variant v(value);
        HRESULT* errors = nullptr;
        const HRESULT hr = io->Write(1, &h, v.Get(), &errors);
        const HRESULT e = errors ? errors[0] : hr;
        CoTaskMemFree(errors);
        return FAILED(hr) ? hr : e;
    }

    // An item counts as known only if the server answers the property query with exactly S_OK. The
    // answer can change during a test, as items come and go with the clients that added them.
    static bool KnowsItem(IOPCServer* server, const char16_t* id) {
        ComPtr<IOPCItemProperties> props = ComPtr<IOPCServer>(server).As<IOPCItemProperties>();
        std::u16string text = id;
        DWORD count = 0;
        DWORD* ids = nullptr;
        LPWSTR* descriptions = nullptr;
        VARTYPE* types = nullptr;
        const HRESULT hr =
            props->QueryAvailableProperties(W(text), &count, &ids, &descriptions, &types);
        // Each description is a separate allocation and goes before the array that points to it.
        // The null check covers a query that returned no array.
        for (DWORD i = 0; descriptions && i < count; ++i) CoTaskMemFree(descriptions[i]);
        CoTaskMemFree(ids);
        CoTaskMemFree(descriptions);
        CoTaskMemFree(types);
        return hr == S_OK;
    }
};

// A forked client tells the parent how far it got through a pipe.
struct Pipe {
    // Has to be created before the fork. Neither process closes an end, so the reader also holds a
    // write end and sees no end of file when the other side dies; the bound in Hear ends such a
    // wait.
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fd), 0); }
    ~Pipe() {
        ::close(fd[0]);
        ::close(fd[1]);
    }
    // The negation counts as a use of the result, which a cast to void alone may not do for a
    // function marked to warn when its result is ignored.
    void Say(char c) { (void)!::write(fd[1], &c, 1); }
    // The next character, or 0 after the bound.
    char Hear(int ms = 30000) {
        pollfd p{fd[0], POLLIN, 0};
        char c = 0;
        if (::poll(&p, 1, ms) == 1 && ::read(fd[0], &c, 1) == 1) return c;
        return 0;
    }
};

}  // namespace

TEST_F(CrossProcess, GroupsItemsAndDataChanges) {
    StartCom();
    ComPtr<IOPCServer> server;
    ASSERT_EQ(Create(&server), S_OK);
    // Taken while the server can still answer; the pid is needed at the end, when all references
    // are gone.
    const pid_t pid = ServerPid(server.Get());
    ASSERT_GT(pid, 0);
    EXPECT_NE(pid, ::getpid());
    ComPtr<IOPCCommon> common = server.As<IOPCCommon>();
    EXPECT_EQ(common->SetClientName(u"rpc test"), S_OK);
    EXPECT_EQ(common->SetLocaleID(2048), E_INVALIDARG);

    Group fast = AddGroup(server.Get(), u"fast", TRUE, 100);
    // A revised rate is still a success, but not S_OK, so the exact code is compared.
    ASSERT_EQ(fast.hr, OPC_S_UNSUPPORTEDRATE);
    EXPECT_EQ(fast.revised, 1000u);
    EXPECT_EQ(AddGroup(server.Get(), u"fast", FALSE).hr, OPC_E_DUPLICATENAME);
    OPCSERVERSTATUS* status = nullptr;
    ASSERT_EQ(server->GetStatus(&status), S_OK);
    // Still one group: the refused duplicate left nothing behind.
    EXPECT_EQ(status->dwGroupCount, 1u);
    EXPECT_EQ(status->dwServerState, OPC_STATUS_RUNNING);
    CoTaskMemFree(status->szVendorInfo);
    CoTaskMemFree(status);

    // The sink is connected before any item is added, so the first values are not missed.
    auto sink = hv::com::MakeObject<DataSink>();
    ASSERT_NE(Advise(fast.items.Get(), IID_IOPCDataCallback, sink->Unknown()), 0u);
    // The second argument is the client's own handle, which the callbacks carry; the server's
    // handle for the same item comes back in the results.
    ItemDefs defs;
    defs.Add("1.1.5", 1);           // polled
    defs.Add("1.1.7", 2);           // polled, deactivated below
    defs.Add("7.1.1", 3);           // no channel 7
    defs.Add("1.1.8", 4, VT_BSTR);  // a type the register does not have
    AddResult r;
    Add(fast.items.Get(), defs, r);
    // S_FALSE because two of the four were refused. Errors and results keep the order of the
    // definitions.
    ASSERT_EQ(r.hr, S_FALSE);
    EXPECT_EQ(r.errors[0], S_OK);
    EXPECT_EQ(r.errors[1], S_OK);
    EXPECT_EQ(r.errors[2], OPC_E_UNKNOWNITEMID);
    EXPECT_EQ(r.errors[3], OPC_E_BADTYPE);
    EXPECT_EQ(r.results[0].vtCanonicalDataType, VT_I4);
    EXPECT_EQ(r.results[0].dwAccessRights, 3u);

    // The values move on in the server; each change comes with good quality.
    std::set<LONG> seen;
    // The condition rescans all changes each time, and the set keeps repeats from counting twice.
    // Three different values mean the item moved at least twice.
    ASSERT_TRUE(sink->WaitFor([&] {
        for (const DataCall& c : sink->changes)
            for (size_t i = 0; i < c.handles.size(); ++i)
                if (c.handles[i] == 1 && c.qualities[i] == OPC_QUALITY_GOOD)
                    seen.insert(c.values[i]);
        return seen.size() >= 3;
    }));
    // Integer division accepts 50 to 59: 53 / 10 is 5, while 60 / 10 is 6.
    for (LONG v : seen) EXPECT_EQ(v / 10, 5);

    // A deactivated item is no longer sent; the others are.
    OPCHANDLE second = r.results[1].hServer;
    HRESULT* errors = nullptr;
    ASSERT_EQ(fast.items->SetActiveState(1, &second, FALSE, &errors), S_OK);
    CoTaskMemFree(errors);
    // A change already on its way when the item was deactivated may still carry it, so the first
    // one after this count is not checked. With 4 changes before, the wait needs 7, index 4 is
    // skipped and at least 5 and 6 are checked.
    const size_t before = sink->ChangeCount();
    ASSERT_TRUE(sink->WaitFor([&] { return sink->changes.size() >= before + 3; }));
    {
        // The group is still active and callbacks can add to the list during the loop.
        std::lock_guard<std::mutex> guard(sink->mu);
        for (size_t k = before + 1; k < sink->changes.size(); ++k)
            for (OPCHANDLE h : sink->changes[k].handles) EXPECT_EQ(h, 1u);
    }

    // One bad handle does not stop the good one from being removed; the call then answers S_FALSE.
    OPCHANDLE mixed[] = {r.results[0].hServer, 0xBAD};
    ASSERT_EQ(fast.items->RemoveItems(2, mixed, &errors), S_FALSE);
    EXPECT_EQ(errors[0], S_OK);
    EXPECT_EQ(errors[1], OPC_E_INVALIDHANDLE);
    CoTaskMemFree(errors);
    // TRUE forces the removal although this client still holds an interface of the group.
    EXPECT_EQ(server->RemoveGroup(fast.handle, TRUE), S_OK);

    // The server ends with its last client's references.
    fast.items.Reset();
    // This is another reference to the same server object; keeping it would keep the server
    // process running.
    common.Reset();
    server.Reset();
    EXPECT_TRUE(Ends(pid));
    CoUninitialize();
}

TEST_F(CrossProcess, SyncAndAsyncIOAndStreams) {
    StartCom();
    ComPtr<IOPCServer> server;
    ASSERT_EQ(Create(&server), S_OK);
    Group g = AddGroup(server.Get(), u"io", TRUE);
    ASSERT_EQ(g.hr, S_OK);
    auto sink = hv::com::MakeObject<DataSink>();
    ASSERT_NE(Advise(g.items.Get(), IID_IOPCDataCallback, sink->Unknown()), 0u);
    ItemDefs defs;
    defs.Add("2.1.5", 1);
    defs.Add("2.1.6", 2);
    AddResult r;
    Add(g.items.Get(), defs, r);
    ASSERT_EQ(r.hr, S_OK);
    const OPCHANDLE h[] = {r.results[0].hServer, r.results[1].hServer};

    // Written values are what the channel item holds afterwards.
    EXPECT_EQ(WriteOne(g.items.Get(), h[0], 41), S_OK);
    EXPECT_EQ(WriteOne(g.items.Get(), h[1], 42), S_OK);
    ComPtr<IOPCSyncIO> sync = g.items.As<IOPCSyncIO>();
    OPCITEMSTATE* states = nullptr;
    HRESULT* errors = nullptr;
    // Reading from the device rather than the cache makes the result independent of the group's
    // update rate.
    ASSERT_EQ(sync->Read(OPC_DS_DEVICE, 2, const_cast<OPCHANDLE*>(h), &states, &errors), S_OK);
    EXPECT_EQ(states[0].vDataValue.lVal, 41);
    EXPECT_EQ(states[1].vDataValue.lVal, 42);
    EXPECT_EQ(states[1].wQuality, OPC_QUALITY_GOOD);
    EXPECT_EQ(states[0].hClient, 1u);
    // Each VARIANT may own memory of its own, so it is cleared before the array is freed.
    for (int i = 0; i < 2; ++i) VariantClear(&states[i].vDataValue);
    CoTaskMemFree(states);
    CoTaskMemFree(errors);

    ComPtr<IOPCAsyncIO2> async = g.items.As<IOPCAsyncIO2>();
    DWORD cancel = 0;
    // The ids 70, 71 and 72 tell the three answers apart. The write below touches only the first
    // item, so the second reads 42 whichever of the two calls is carried out first.
    ASSERT_EQ(async->Read(2, const_cast<OPCHANDLE*>(h), 70, &cancel, &errors), S_OK);
    CoTaskMemFree(errors);
    hv::Variant v(LONG(43));
    ASSERT_EQ(async->Write(1, const_cast<OPCHANDLE*>(h), v.Get(), 71, &cancel, &errors), S_OK);
    CoTaskMemFree(errors);
    ASSERT_EQ(async->Refresh2(OPC_DS_CACHE, 72, &cancel), S_OK);
    EXPECT_EQ(async->Cancel2(0xFFFF), E_FAIL);
    // The refresh arrives as a data change among the ordinary ones, so it is looked up by its
    // transaction id.
    ASSERT_TRUE(sink->WaitFor([&] {
        bool refreshed = false;
        for (const DataCall& c : sink->changes) refreshed |= c.transactionId == 72;
        return !sink->reads.empty() && !sink->writes.empty() && refreshed;
    }));
    {
        std::lock_guard<std::mutex> guard(sink->mu);
        EXPECT_EQ(sink->reads[0].transactionId, 70u);
        EXPECT_EQ(sink->reads[0].ValueOf(2), 42);
        EXPECT_EQ(sink->writes[0].transactionId, 71u);
        EXPECT_EQ(sink->writes[0].errors, std::vector<HRESULT>{S_OK});
    }

    // OPC DA 1.0: a stream in global memory crosses to the client's advise sink.
    ComPtr<IDataObject> data = g.items.As<IDataObject>();
    ComPtr<IOPCAsyncIO> async1 = g.items.As<IOPCAsyncIO>();
    auto streams = hv::com::MakeObject<StreamSink>();
    FORMATETC f{static_cast<CLIPFORMAT>(OpcStreamFormatDataTime()), nullptr, DVASPECT_CONTENT, -1,
                TYMED_HGLOBAL};
    DWORD connection = 0;
    // The connection comes first because Read names it as the place to deliver to. Here the server
    // hands out the transaction id, where IOPCAsyncIO2 takes the client's.
    ASSERT_EQ(data->DAdvise(&f, 0, streams.Get(), &connection), S_OK);
    DWORD tid = 0;
    ASSERT_EQ(async1->Read(connection, OPC_DS_CACHE, 2, const_cast<OPCHANDLE*>(h), &tid, &errors),
              S_OK);
    CoTaskMemFree(errors);
    ParsedStream p;
    ASSERT_TRUE(streams->WaitForTransaction(tid, true, p));
    ASSERT_EQ(p.items.size(), 2u);
    EXPECT_EQ(p.head.hClientGroup, 500u);

    // Item properties of an id this client added.
    ComPtr<IOPCItemProperties> props = server.As<IOPCItemProperties>();
    std::u16string id = u"2.1.6";
    // Property 2 is the item's value and 3 its quality.
    DWORD want[] = {2, 3};
    VARIANT* values = nullptr;
    ASSERT_EQ(props->GetItemProperties(W(id), 2, want, &values, &errors), S_OK);
    EXPECT_EQ(values[0].lVal, 42);
    EXPECT_EQ(values[1].iVal, OPC_QUALITY_GOOD);
    CoTaskMemFree(values);
    CoTaskMemFree(errors);
    EXPECT_TRUE(KnowsItem(server.Get(), u"2.1.5"));
    EXPECT_FALSE(KnowsItem(server.Get(), u"2.1.9"));
    CoUninitialize();
}

// Every client, in this process and in another, hears the shutdown with its reason.
TEST_F(CrossProcess, ShutdownReachesEveryClient) {
    Pipe pipe;
    // The fork comes before StartCom, since a child gets only the calling thread and could not use
    // COM state copied from its parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        StartCom();
        ComPtr<IOPCServer> server;
        // The child leaves by _exit: a failed assertion would be recorded only in its own copy of
        // the test state, and returning would let it run on into the remaining tests.
        if (Create(&server) != S_OK) ::_exit(2);
        auto sink = hv::com::MakeObject<ShutdownSink>();
        if (!Advise(server.Get(), IID_IOPCShutdown, sink->Unknown())) ::_exit(3);
        // Sent only once the sink is connected, so the parent cannot stop the server before this
        // client listens.
        pipe.Say('r');
        const bool heard = fwcore::WaitUntil([&] { return !sink->Reasons().empty(); });
        pipe.Say(heard && sink->Reasons()[0] == u"Test server ends" ? 's' : 'x');
        ::_exit(0);
    }
    ASSERT_EQ(pipe.Hear(), 'r');
    StartCom();
    ComPtr<IOPCServer> first, second;
    ASSERT_EQ(Create(&first), S_OK);
    ASSERT_EQ(Create(&second), S_OK);
    auto a = hv::com::MakeObject<ShutdownSink>();
    auto b = hv::com::MakeObject<ShutdownSink>();
    ASSERT_NE(Advise(first.Get(), IID_IOPCShutdown, a->Unknown()), 0u);
    ASSERT_NE(Advise(second.Get(), IID_IOPCShutdown, b->Unknown()), 0u);
    const pid_t pid = ServerPid(first.Get());
    ASSERT_GT(pid, 0);
    // One process serves all clients, so a single signal has to reach every sink.
    ASSERT_EQ(ServerPid(second.Get()), pid);

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(pipe.Hear(), 's');
    EXPECT_TRUE(fwcore::WaitUntil([&] { return !a->Reasons().empty() && !b->Reasons().empty(); }));
    // Comparing the whole list also proves that the reason came exactly once.
    EXPECT_EQ(a->Reasons(), std::vector<std::u16string>{u"Test server ends"});
    EXPECT_EQ(b->Reasons(), std::vector<std::u16string>{u"Test server ends"});
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(Ends(pid));
    // The server is gone: a call answers at once that it is unreachable.
    OPCSERVERSTATUS* s = nullptr;
    EXPECT_TRUE(FAILED(first->GetStatus(&s)));
    first.Reset();
    second.Reset();
    CoUninitialize();
}

// Two clients share one channel item; when one is killed its groups and the items only it
// had go, and the other goes on.
TEST_F(CrossProcess, KilledClientLosesItsGroupsOthersGoOn) {
    // Two pipes, because each process holds both ends of each and could read back its own
    // character from a shared one.
    Pipe up, down;  // child to parent, parent to child
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        StartCom();
        ComPtr<IOPCServer> server;
        if (Create(&server) != S_OK) ::_exit(2);
        Group g = AddGroup(server.Get(), u"child", TRUE);
        ItemDefs defs;
        defs.Add("2.1.5", 1);
        defs.Add("2.1.6", 2);
        AddResult r;
        Add(g.items.Get(), defs, r);
        if (r.hr != S_OK) ::_exit(4);
        up.Say('r');
        // Waits until the parent's sink and item are in place, so that the write shows up there as
        // a change.
        if (down.Hear() != 'w') ::_exit(5);
        if (WriteOne(g.items.Get(), r.results[0].hServer, 123) != S_OK) ::_exit(6);
        up.Say('d');
        // A handled signal makes pause return, hence the loop. The group must stay alive, and
        // nothing is released here, so any cleanup follows from the death of the process.
        for (;;) ::pause();  // until killed
    }
    if (up.Hear() != 'r') {
        ::kill(child, SIGKILL);
        // The raw wait status tells the cases apart: a child that left with _exit(2) shows 512,
        // one ended by the SIGKILL above shows 9.
        int status = 0;
        ::waitpid(child, &status, 0);
        FAIL() << "the other client did not start: " << status;
    }
    StartCom();
    ComPtr<IOPCServer> server;
    ASSERT_EQ(Create(&server), S_OK);
    Group g = AddGroup(server.Get(), u"parent", TRUE);
    auto sink = hv::com::MakeObject<DataSink>();
    ASSERT_NE(Advise(g.items.Get(), IID_IOPCDataCallback, sink->Unknown()), 0u);
    ItemDefs defs;
    // The child uses handle 1 for the same item; client handles belong to the client that chose
    // them.
    defs.Add("2.1.5", 9);
    AddResult r;
    Add(g.items.Get(), defs, r);
    ASSERT_EQ(r.hr, S_OK);
    // Only the child added this item. Seeing it now gives meaning to its disappearance later.
    EXPECT_TRUE(KnowsItem(server.Get(), u"2.1.6"));

    // The other client's write reaches this client through the shared channel item.
    down.Say('w');
    ASSERT_EQ(up.Hear(), 'd');
    ASSERT_TRUE(sink->WaitFor([&] {
        for (const DataCall& c : sink->changes)
            if (c.ValueOf(9) == 123) return true;
        return false;
    }));

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The server learns of the death in its own time, so this is polled rather than checked once.
    EXPECT_TRUE(fwcore::WaitUntil([&] { return !KnowsItem(server.Get(), u"2.1.6"); }));
    EXPECT_TRUE(KnowsItem(server.Get(), u"2.1.5"));
    // A new value, so the change found below cannot be the earlier one with 123.
    ASSERT_EQ(WriteOne(g.items.Get(), r.results[0].hServer, 124), S_OK);
    EXPECT_TRUE(sink->WaitFor([&] {
        for (const DataCall& c : sink->changes)
            if (c.ValueOf(9) == 124) return true;
        return false;
    }));
    CoUninitialize();
}
