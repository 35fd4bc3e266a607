// The servers' dispatch interfaces across processes: a server process serving server objects
// over a channel whose device operations complete on workers, and clients in other processes
// that register sinks of their own and get their completions by method name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/com/typeinfo.h"
#include "platform/rpc/rpc.h"
#include "platform/win/codepage.h"
#include "platform/win/root.h"
#include "servers/framework/tests/opc_disp_fixtures.h"

using namespace opcdisp;
using hv::ComPtr;
using hv::Variant;

namespace {

// Clients pass this id to GetClassObject, and the server's class callback answers every other id
// with CLASS_E_CLASSNOTAVAILABLE.
const CLSID kServerClass = {
    0x5d0c7a41, 0x93e2, 0x4b7f, {0xa1, 0x0e, 0x62, 0x1f, 0x3c, 0x58, 0x90, 0x11}};

// Runs in the forked server process until the parent closes its pipe end.
[[noreturn]] void ServeUntilTold(const std::string& path, int readyFd, int goFd) {
    fwcore::TestApp app;
    auto* ch = new OpChannel;
    // Only these two contexts pass IsOperationSupported, so a test that starts another device
    // operation needs its context added here.
    ch->Support({CTX_RestartDevice, CTX_IsDeviceConnected});
    // Set before the channel starts, because worker threads read the work function without a lock.
    // The status 16 is 0x10, the low byte of the 0xC0042010 that the first test expects as the
    // completion's second argument.
    ch->SetWork([](CTransaction& t) { t.m_nStatus = 16; });
    // Slot 0 is what clients ask for as channel 1, since GetChannel counts from one.
    app.GetChannels().SetAt(0, ch);
    ch->InitChannel(0);
    ch->StartChannel();
    // Each accepted request gets a new server object. QueryInterface adds the reference the caller
    // receives, and the local ComPtr drops its own on return.
    hv::rpc::Listener listener(path, [](REFCLSID clsid, REFIID iid, IUnknown** pp) -> HRESULT {
        if (clsid != kServerClass) return CLASS_E_CLASSNOTAVAILABLE;
        ComPtr<CKVRServerObject> server = CKVRServerObject::Create();
        if (!server) return E_OUTOFMEMORY;
        return server->QueryInterface(iid, reinterpret_cast<void**>(pp));
    });
    // One byte tells the parent how the start went. It is written only after Start has returned,
    // so the parent cannot try to connect too early.
    const char ok = listener.Start() ? 1 : 0;
    if (::write(readyFd, &ok, 1) != 1) ::_exit(2);
    char b;
    // The read blocks while the parent holds its end open and returns 0 once that end is closed.
    // Bytes that arrive are ignored.
    while (::read(goFd, &b, 1) > 0) {
    }
    ::_exit(0);  // the parent has its answers; no orderly teardown needed
}

// A server process of its own, forked before this process has any thread or connection.
class ServerProcess {
public:
    ServerProcess() {
        EXPECT_TRUE(hv::EnsureRunDir());
        // The name is fixed, so two of these objects alive at once in the same run directory would
        // share one socket path.
        m_path = (hv::RunDir() / "opcdisp.sock").string();
        int ready[2], go[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(go), 0);
        m_pid = ::fork();
        // The child has to close its copy of the write end of go. While any copy stays open, the
        // read in ServeUntilTold never sees end of file and the destructor's waitpid would hang.
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            // This never returns, so the child cannot run on into the parent's half of the
            // constructor or into the test body.
            ServeUntilTold(m_path, ready[1], go[0]);
        }
        ::close(ready[1]);
        ::close(go[0]);
        m_go = go[1];
        char ok = 0;
        // Blocks until the server reports. If the child exits before writing, the read returns 0,
        // because the parent has already closed its own write end, and the object is simply not
        // ready.
        m_ready = ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    // Closing the pipe ends the server's read loop, and waitpid then reaps the process. Interface
    // pointers a test declares after this object are destroyed before it, so they are released
    // while the server is still running.
    ~ServerProcess() {
        ::close(m_go);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    bool Ready() const { return m_ready; }

    // A server object reached through a connection of this process.
    ComPtr<IKVRProtocolServerDisp> Connect() {
        // The connection is kept in a member so that it outlives this call; calling again replaces
        // it. A failure is recorded with EXPECT and gives a null pointer, since the ASSERT macros
        // work only in functions returning void. Callers therefore check the result.
        HRESULT hr = S_OK;
        m_conn = hv::rpc::ConnectTo(m_path, &hr);
        EXPECT_TRUE(m_conn) << std::hex << hr;
        ComPtr<IKVRProtocolServerDisp> disp;
        if (m_conn) {
            EXPECT_EQ(
                m_conn->GetClassObject(kServerClass, IID_IKVRProtocolServerDisp, disp.PutVoid()),
                S_OK);
        }
        return disp;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    pid_t m_pid = -1;
    int m_go = -1;
    bool m_ready = false;
    std::shared_ptr<hv::rpc::Connection> m_conn;
};

// Fetches the first channel as IUnknown and queries it for I. Each call makes a GetChannel request
// of its own, and the result is null if either step fails.
template <class I>
ComPtr<I> ChannelOf(IKVRProtocolServerDisp* disp) {
    ComPtr<IUnknown> unk;
    EXPECT_EQ(disp->GetChannel(1, unk.Put()), S_OK);
    ComPtr<I> itf;
    if (unk) {
        EXPECT_EQ(unk.As(&itf), S_OK);
    }
    return itf;
}

}  // namespace

TEST(AcrossProcesses, CompletionsReachASinkInTheClientProcess) {
    ServerProcess server;
    ASSERT_TRUE(server.Ready());
    ComPtr<IKVRProtocolServerDisp> disp = server.Connect();
    ASSERT_TRUE(disp);
    LONG count = 0;
    EXPECT_EQ(disp->GetChannelCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    IUnknown* none = nullptr;
    // Only one channel exists, so number 9 gives S_FALSE, which is a success code; testing with
    // SUCCEEDED would not notice the missing channel.
    EXPECT_EQ(disp->GetChannel(9, &none), S_FALSE);

    ComPtr<IKVRChannelAsyncIODisp> async = ChannelOf<IKVRChannelAsyncIODisp>(disp.Get());
    ASSERT_TRUE(async);
    auto sink = hv::com::MakeObject<TestSink>();
    // The error starts at -1 so that the later check for 0 shows the call really wrote it.
    LONG connection = 0, error = -1, tid = 0;
    ASSERT_EQ(async->AddCallback(CTX_RestartDevice, sink.Get(), &connection, &error), S_OK);
    EXPECT_EQ(error, 0);
    hv::Bstr id = B("3.vrn");
    ASSERT_EQ(async->RestartDevice(id.Get(), &tid, &error), S_OK);
    EXPECT_NE(tid, 0);
    ASSERT_TRUE(sink->WaitForCalls(1));
    // RestartDevice returns before the completion arrives, so indexing the list is valid only
    // after the wait has succeeded.
    SinkCall call = sink->Calls()[0];
    EXPECT_EQ(call.name, "OnRestartDeviceComplete");
    EXPECT_EQ(ArgText(call, 0), "3.vrn");
    EXPECT_EQ(ArgLong(call, 1), LONG(0xC0042010));
    // The sink stores the locale in both GetIDsOfNames and Invoke, so this is the one passed with
    // the latest of those calls.
    EXPECT_EQ(sink->LastLocale(), LCID(0x400));

    // The other interfaces cross too: arrays out, the claim, late binding on the primary.
    ComPtr<IKVRChannelSyncIODisp> stats;
    ASSERT_EQ(async.As(&stats), S_OK);
    Variant names, types;
    EXPECT_EQ(stats->GetStatistics(&count, names.Get(), types.Get()), S_OK);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(names.Type(), VT_ARRAY | VT_BSTR);
    ComPtr<IKVRChannelMgtDisp> mgt;
    ASSERT_EQ(async.As(&mgt), S_OK);
    // A second GetChannel call for the same channel. The claim taken through mgt shuts this
    // pointer out although both are held by one client process; LockChannel then returns S_FALSE
    // and gives the reason in error.
    ComPtr<IKVRChannelMgtDisp> other = ChannelOf<IKVRChannelMgtDisp>(disp.Get());
    EXPECT_EQ(mgt->LockChannel(&error), S_OK);
    EXPECT_EQ(other->LockChannel(&error), S_FALSE);
    EXPECT_EQ(error, KVR_E_SETTINGS_CLAIMED);
    VARIANT status;
    VariantInit(&status);
    LONG value = -1;
    // The out argument travels as a by-reference variant, and the result is written back through
    // plVal. Starting value at -1 tells a returned 0 from no write at all.
    status.vt = VT_BYREF | VT_I4;
    status.plVal = &value;
    EXPECT_EQ(hv::com::CallMethod(mgt.Get(), "GetChannelStatus", std::span<VARIANT>(&status, 1)),
              S_OK);
    EXPECT_EQ(value, 0);
    // ReleaseChannel recognises its own object coming back from the client.
    EXPECT_EQ(disp->ReleaseChannel(other.Get()), S_OK);
}

// A late-binding client in another process learns the interfaces from their type
// information: names, dispatch ids and argument types, as the objects answer them.
TEST(AcrossProcesses, TypeInformationDescribesTheDualInterfaces) {
    ServerProcess server;
    ASSERT_TRUE(server.Ready());
    ComPtr<IKVRProtocolServerDisp> disp = server.Connect();
    ASSERT_TRUE(disp);
    UINT count = 0;
    ASSERT_EQ(disp->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> none;
    EXPECT_EQ(disp->GetTypeInfo(1, 0, none.Put()), DISP_E_BADINDEX);

    // For an out parameter, vt is the type behind the pointer: the interface pointer GetChannel
    // returns is listed as {VT_UNKNOWN, true}, its channel number as {VT_I2, false}.
    struct Param {
        VARTYPE vt;
        bool out;
    };
    // Every function of the interface by name, checked against the object's own late binding.
    auto functions = [](IDispatch* object, const IID& iid) {
        std::map<std::string, std::vector<Param>> out;
        ComPtr<ITypeInfo> info;
        EXPECT_EQ(object->GetTypeInfo(0, 0x400, info.Put()), S_OK);
        if (!info) return out;
        TYPEATTR* attr = nullptr;
        EXPECT_EQ(info->GetTypeAttr(&attr), S_OK);
        if (!attr) return out;
        EXPECT_TRUE(attr->guid == iid);
        EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
        // Copied out first, because attr must not be read after ReleaseTypeAttr.
        const WORD funcs = attr->cFuncs;
        info->ReleaseTypeAttr(attr);
        EXPECT_GT(funcs, 0);
        for (UINT i = 0; i < funcs; ++i) {
            FUNCDESC* f = nullptr;
            EXPECT_EQ(info->GetFuncDesc(i, &f), S_OK);
            if (!f) continue;
            hv::Bstr name;
            UINT got = 0;
            EXPECT_EQ(info->GetNames(f->memid, name.Put(), 1, &got), S_OK);
            const std::string text = hv::FromUtf16(name.View());
            // Points into the buffer owned by name, which has to stay alive through both lookups.
            LPOLESTR names[] = {name.Get()};
            DISPID fromObject = 0, fromInfo = 0;
            EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0x400, &fromObject), S_OK) << text;
            EXPECT_EQ(info->GetIDsOfNames(names, 1, &fromInfo), S_OK) << text;
            EXPECT_EQ(fromObject, f->memid) << text;
            EXPECT_EQ(fromInfo, f->memid) << text;
            EXPECT_EQ(f->invkind, INVOKE_FUNC) << text;
            // Indexing creates the entry even when the function has no parameters.
            std::vector<Param>& params = out[text];
            for (SHORT k = 0; k < f->cParams; ++k) {
                const ELEMDESC& e = f->lprgelemdescParam[k];
                const bool byRef = e.tdesc.vt == VT_PTR;
                // Holds in both directions: a pointer must be flagged as out, and a parameter that
                // is not a pointer must not be.
                EXPECT_EQ(byRef, (e.paramdesc.wParamFlags & PARAMFLAG_FOUT) != 0) << text;
                params.push_back({byRef ? e.tdesc.lptdesc->vt : e.tdesc.vt, byRef});
            }
            info->ReleaseFuncDesc(f);
        }
        return out;
    };
    auto same = [](const std::vector<Param>& a, const std::vector<Param>& b) {
        // The form with four iterators also compares lengths, so a missing or extra parameter
        // counts as a difference.
        return std::equal(
            a.begin(), a.end(), b.begin(), b.end(),
            [](const Param& x, const Param& y) { return x.vt == y.vt && x.out == y.out; });
    };

    auto serverFuncs = functions(disp.Get(), IID_IKVRProtocolServerDisp);
    // A name absent from the type information yields an empty list here, which fails the
    // comparison.
    EXPECT_TRUE(same(serverFuncs["GetChannel"], {{VT_I2, false}, {VT_UNKNOWN, true}}));
    EXPECT_TRUE(same(serverFuncs["GetVendorInfo"], {{VT_BSTR, true}}));
    EXPECT_TRUE(
        same(serverFuncs["GetErrorString"], {{VT_I4, false}, {VT_I4, false}, {VT_BSTR, true}}));
    EXPECT_TRUE(same(serverFuncs["GetStartTime"], {{VT_DATE, true}}));

    ComPtr<IKVRChannelMgtDisp> mgt = ChannelOf<IKVRChannelMgtDisp>(disp.Get());
    ASSERT_TRUE(mgt);
    auto channelFuncs = functions(mgt.Get(), IID_IKVRChannelMgtDisp);
    EXPECT_TRUE(same(channelFuncs["GetChannelStatus"], {{VT_I4, true}}));
    EXPECT_TRUE(same(channelFuncs["SetChannelProperty"],
                     {{VT_BSTR, false}, {VT_VARIANT, false}, {VT_I4, true}}));
}

TEST(AcrossProcesses, ASinkThatFailsIsLeftAloneAndMayCallBack) {
    ServerProcess server;
    ASSERT_TRUE(server.Ready());
    ComPtr<IKVRProtocolServerDisp> disp = server.Connect();
    ASSERT_TRUE(disp);
    ComPtr<IKVRChannelAsyncIODisp> async = ChannelOf<IKVRChannelAsyncIODisp>(disp.Get());
    ASSERT_TRUE(async);

    // This sink calls back into the server from inside its completion, then fails.
    auto failing = hv::com::MakeObject<TestSink>();
    LONG failingConnection = 0, error = 0, tid = 0;
    ASSERT_EQ(async->AddCallback(CTX_RestartDevice, failing.Get(), &failingConnection, &error),
              S_OK);
    // 1 means the callback has not run, 0 that the nested call gave the right answer, 2 that it
    // did not.
    std::atomic<LONG> nested{1};
    // Installed before the first RestartDevice because Invoke reads the function without a lock.
    // Invoke runs it before recording the call, so nested is settled once WaitForCalls succeeds.
    failing->OnCall([&](const SinkCall&) {
        LONG count = 0;
        nested = disp->GetChannelCount(&count) == S_OK && count == 1 ? 0 : 2;
    });
    // A failing sink still records the call before it returns DISP_E_EXCEPTION, so CallCount shows
    // whether it was called again.
    failing->SetFailing(true);
    hv::Bstr id = B("1.vrn");
    ASSERT_EQ(async->RestartDevice(id.Get(), &tid, &error), S_OK);
    ASSERT_TRUE(failing->WaitForCalls(1));
    EXPECT_EQ(nested.load(), 0);

    // Its later completions are discarded; a healthy sink of the same object goes on.
    auto healthy = hv::com::MakeObject<TestSink>();
    LONG healthyConnection = 0;
    ASSERT_EQ(async->AddCallback(CTX_IsDeviceConnected, healthy.Get(), &healthyConnection, &error),
              S_OK);
    // If the failed sink were still served, these two restarts would bring its count to 3 instead
    // of 1.
    ASSERT_EQ(async->RestartDevice(id.Get(), &tid, &error), S_OK);
    ASSERT_EQ(async->RestartDevice(id.Get(), &tid, &error), S_OK);
    hv::Bstr address = B("1");
    ASSERT_EQ(async->IsDeviceConnected(address.Get(), &tid, &error), S_OK);
    ASSERT_TRUE(healthy->WaitForCalls(1));
    Sleep(500);  // five delivery periods for anything that might still come
    EXPECT_EQ(failing->CallCount(), 1u);
    EXPECT_EQ(healthy->Calls()[0].name, "OnIsDeviceConnectedComplete");
    // The connection id remains valid after the failure, so the client can still drop it normally.
    EXPECT_EQ(async->DropCallback(failingConnection, &error), S_OK);
    EXPECT_EQ(error, 0);
}

TEST(AcrossProcesses, AClientKilledMidSessionLeavesTheOthersServed) {
    ServerProcess server;
    ASSERT_TRUE(server.Ready());
    // A client process that registers, asks and dies without a word.
    const pid_t client = ::fork();
    ASSERT_GE(client, 0);
    // The child leaves only through _exit or the kill, so neither the copied ServerProcess
    // destructor nor the rest of the test runs in it.
    if (client == 0) {
        HRESULT hr = S_OK;
        auto conn = hv::rpc::ConnectTo(server.Path(), &hr);
        if (!conn) ::_exit(2);
        ComPtr<IKVRProtocolServerDisp> disp;
        if (conn->GetClassObject(kServerClass, IID_IKVRProtocolServerDisp, disp.PutVoid()) != S_OK)
            ::_exit(3);
        ComPtr<IUnknown> unk;
        disp->GetChannel(1, unk.Put());
        ComPtr<IKVRChannelAsyncIODisp> async;
        if (!unk || unk.As(&async) != S_OK) ::_exit(4);
        auto sink = hv::com::MakeObject<TestSink>();
        LONG connection = 0, error = 0, tid = 0;
        async->AddCallback(CTX_RestartDevice, sink.Get(), &connection, &error);
        hv::Bstr id = B("2.vrn");
        async->RestartDevice(id.Get(), &tid, &error);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    // The client inherited the write end of the server's go pipe. Reaping it here ensures that
    // copy is closed before the destructor relies on end of file.
    ASSERT_EQ(::waitpid(client, &status, 0), client);
    // An early exit with code 2, 3 or 4 fails this check, so passing means the client got as far
    // as its kill.
    EXPECT_TRUE(WIFSIGNALED(status));

    // The parent connects only now, so the forked client did not inherit a connection from it.
    ComPtr<IKVRProtocolServerDisp> disp = server.Connect();
    ASSERT_TRUE(disp);
    ComPtr<IKVRChannelAsyncIODisp> async = ChannelOf<IKVRChannelAsyncIODisp>(disp.Get());
    ASSERT_TRUE(async);
    auto sink = hv::com::MakeObject<TestSink>();
    LONG connection = 0, error = 0, tid = 0;
    ASSERT_EQ(async->AddCallback(CTX_RestartDevice, sink.Get(), &connection, &error), S_OK);
    hv::Bstr id = B("5.vrn");
    // Two requests, so the new client is shown to be served more than once.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(async->RestartDevice(id.Get(), &tid, &error), S_OK);
    ASSERT_TRUE(sink->WaitForCalls(2));
    EXPECT_EQ(ArgText(sink->Calls()[1], 0), "5.vrn");
}
