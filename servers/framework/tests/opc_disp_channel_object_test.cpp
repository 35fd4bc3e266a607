// The channel object and the server's dispatch interfaces in one process: a server object
// with its callback thread over a channel whose device operations run on workers, and client
// sinks reached by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "servers/framework/tests/opc_disp_fixtures.h"
#include "testing/root.h"

using namespace opcdisp;
using hv::ComPtr;
using hv::Variant;

namespace {

// An application with one started channel in slot 0 and one server object.
struct Server {
    Server() : ch(new OpChannel) {
        // Slot 0 is what clients call channel 1, since GetChannel counts from 1.
        app.GetChannels().SetAt(0, ch);
        ch->InitChannel(0);
        EXPECT_EQ(ch->StartChannel(), S_OK);
        server = CKVRServerObject::Create();
        server->QueryInterface(IID_IKVRProtocolServerDisp, disp.PutVoid());
    }
    // Drops both references to the server object while the application and its channel still
    // exist, because the channel objects in the server's set work on that channel.
    ~Server() {
        disp = nullptr;
        server = nullptr;
    }
    // A new channel object on channel number n (the client's reference).
    template <class I = IKVRChannelMgtDisp>
    ComPtr<I> Channel(SHORT n = 1) {
        // GetChannel hands the client one reference and keeps another in the server's set. Letting
        // go of the result therefore does not end the channel object; ReleaseChannel or the end of
        // the server object drops the second one.
        ComPtr<IUnknown> unk;
        EXPECT_EQ(disp->GetChannel(n, unk.Put()), S_OK);
        ComPtr<I> itf;
        if (unk) unk.As(&itf);
        return itf;
    }

    // Declared first, so it is built before the channel is placed in it and destroyed after the
    // other members.
    fwcore::TestApp app;
    OpChannel* ch;  // owned by the application's channel list
    ComPtr<CKVRServerObject> server;
    ComPtr<IKVRProtocolServerDisp> disp;
};

template <class I>
ComPtr<I> As(IUnknown* p) {
    // The result is empty when the object does not answer the interface, so callers can test it.
    // The pointer passed in must not be null.
    ComPtr<I> out;
    p->QueryInterface(uuidof<I>(), out.PutVoid());
    return out;
}

// Calls a member by name on an interface's own IDispatch, arguments in parameter order.
HRESULT CallByName(IDispatch* disp, const char* name, std::vector<VARIANT> args) {
    // The result is either the member's own or one from the dispatch layer, such as
    // DISP_E_UNKNOWNNAME for a name this interface does not have.
    return hv::com::InvokeByName(disp, name, DISPATCH_METHOD, args);
}

// The variant only points at the caller's variable, which must outlive the call. It owns nothing,
// so it needs no clearing.
VARIANT RefLong(LONG* p) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BYREF | VT_I4;
    v.plVal = p;
    return v;
}

// The member puts its answer into the variant pointed at; what arrives there belongs to the caller
// and has to be cleared.
VARIANT RefVariant(VARIANT* p) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BYREF | VT_VARIANT;
    v.pvarVal = p;
    return v;
}

VARIANT ValLong(LONG x) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = x;
    return v;
}

// The first channel object of the server's set.
CKVRChannelBase* FirstObject(Server& s) {
    // The lock covers the look into the set only. The pointer carries no reference, so it is good
    // as long as the set keeps the object, and the set must not be empty.
    std::lock_guard<std::recursive_mutex> guard(ChannelObjectMutex());
    return *s.server->ChannelObjects().begin();
}

// Takes a query through request, transfer and result by hand, so that the channel gets a complete
// exchange to log without any device.
void LogOneQuery(CChannel* ch, DWORD address) {
    fwcore::TestQuery q;
    q.SetAddress(address);
    q.BuildRequest();
    q.SetTransferResult(0, q.GetQueryLength(), GetTickCount());
    q.SetResult(0, 3, GetTickCount());
    ch->LogQuery(&q);
}

}  // namespace

TEST(ChannelObject, AnswersItsSixInterfacesAndNothingElse) {
    Server s;
    ComPtr<IKVRChannelMgtDisp> mgt = s.Channel();
    ASSERT_TRUE(mgt);
    for (const IID* iid :
         {&IID_IKVRChannelMgtDisp, &IID_IKVRChannelAsyncIODisp, &IID_IKVRChannelFileLogDisp,
          &IID_IKVRChannelLogDisp, &IID_IKVRChannelSyncIODisp, &IID_IKVRChannelSyncIO2Disp}) {
        ComPtr<IUnknown> p;
        EXPECT_EQ(mgt->QueryInterface(*iid, p.PutVoid()), S_OK);
    }
    ComPtr<IDispatch> disp;
    ASSERT_EQ(mgt->QueryInterface(IID_IDispatch, disp.PutVoid()), S_OK);
    // Each of the six interfaces is an IDispatch of its own, so a plain request for IDispatch has
    // to settle on one of them, the management interface.
    EXPECT_EQ(static_cast<void*>(disp.Get()), static_cast<void*>(mgt.Get()));  // the primary
    ComPtr<IUnknown> none;
    EXPECT_EQ(mgt->QueryInterface(IID_IKVRProtocolServerDisp, none.PutVoid()), E_NOINTERFACE);

    // Every GetChannel makes a new object; numbers outside 1..32 or an empty slot make none.
    ComPtr<IKVRChannelMgtDisp> second = s.Channel();
    // COM promises one IUnknown pointer per object, while other interface pointers may differ
    // within the same object. Only the IUnknown pointers can therefore prove that these are two
    // objects.
    EXPECT_NE(As<IUnknown>(mgt.Get()), As<IUnknown>(second.Get()));
    EXPECT_EQ(CKVRChannelBase::LiveCount(), 2u);
    // Number 2 is within the range but its slot is empty; 0, 33 and -1 lie outside it.
    for (SHORT n : {0, 2, 33, -1}) {
        // A recognizable value that is never followed, only compared, to show that a refused call
        // does not write its output. It is a raw pointer because a ComPtr would try to release it.
        IUnknown* untouched = reinterpret_cast<IUnknown*>(0x1);
        EXPECT_EQ(s.disp->GetChannel(n, &untouched), S_FALSE) << n;
        EXPECT_EQ(untouched, reinterpret_cast<IUnknown*>(0x1));
    }
    EXPECT_EQ(s.disp->GetChannel(1, nullptr), E_INVALIDARG);
    // Still the two from above: the refused calls left no objects behind.
    EXPECT_EQ(CKVRChannelBase::LiveCount(), 2u);
}

TEST(ChannelObject, EachInterfaceAnswersByNameThroughItsOwnDispatch) {
    Server s;
    ComPtr<IKVRChannelMgtDisp> mgt = s.Channel();
    LONG error = 0, state = -1, count = 0;

    // ApplyChanges is three members: the management one needs the claim, the real-time
    // log's does not.
    EXPECT_EQ(CallByName(mgt.Get(), "ApplyChanges", {RefLong(&error)}), S_FALSE);
    // The result says only that the call was refused; the reason is in error.
    EXPECT_EQ(error, KVR_E_NOT_CLAIMED);
    // Set to something other than 0, so that the 0 below is known to be written by the call.
    error = 1;
    ComPtr<IKVRChannelLogDisp> log = As<IKVRChannelLogDisp>(mgt.Get());
    // The name is written in lower case on purpose: members are found whatever the case. On this
    // interface it leads to the real-time log's member, though the spelling is shared by three.
    EXPECT_EQ(CallByName(log.Get(), "applychanges", {RefLong(&error)}), S_OK);
    EXPECT_EQ(error, 0);
    ComPtr<IKVRChannelFileLogDisp> fileLog = As<IKVRChannelFileLogDisp>(mgt.Get());
    EXPECT_EQ(CallByName(fileLog.Get(), "ApplyChanges", {RefLong(&error)}), S_FALSE);
    EXPECT_EQ(error, KVR_E_NOT_CLAIMED);
    // Reading the state works without the claim that changing the settings needs.
    EXPECT_EQ(CallByName(fileLog.Get(), "GetLogState", {RefLong(&state)}), S_OK);
    EXPECT_EQ(state, CChannelLog::stopped);
    // A member of another interface is not found on this one.
    EXPECT_EQ(CallByName(fileLog.Get(), "GetChannelStatus", {RefLong(&state)}), DISP_E_UNKNOWNNAME);

    VARIANT names, types;
    VariantInit(&names);
    VariantInit(&types);
    ComPtr<IKVRChannelSyncIODisp> stats = As<IKVRChannelSyncIODisp>(mgt.Get());
    EXPECT_EQ(CallByName(stats.Get(), "GetStatistics",
                         {RefLong(&count), RefVariant(&names), RefVariant(&types)}),
              S_OK);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(names.vt, VT_ARRAY | VT_BSTR);
    // Both arrays were handed over to the caller, which has to free them.
    VariantClear(&names);
    VariantClear(&types);

    // Late-bound registration: the sink as an object argument, the outs by reference.
    ComPtr<IKVRChannelAsyncIODisp> async = As<IKVRChannelAsyncIODisp>(mgt.Get());
    auto sink = hv::com::MakeObject<TestSink>();
    VARIANT sinkArg;
    VariantInit(&sinkArg);
    // The variant borrows the sink without a reference of its own, so it must not be cleared:
    // VariantClear would release a reference that was never taken.
    sinkArg.vt = VT_DISPATCH;
    sinkArg.pdispVal = sink.Get();
    LONG connection = 0;
    EXPECT_EQ(
        CallByName(async.Get(), "AddCallback",
                   {ValLong(CTX_RestartDevice), sinkArg, RefLong(&connection), RefLong(&error)}),
        S_OK);
    EXPECT_EQ(error, 0);
    EXPECT_NE(connection, 0);
    // The member is found by name and runs, but its answer is that it is not implemented, given in
    // error.
    EXPECT_EQ(CallByName(async.Get(), "RequestCommEvents", {ValLong(0), RefLong(&error)}), S_FALSE);
    EXPECT_EQ(error, E_NOTIMPL);
    // An out argument not passed is a missing pointer; too many arguments are refused.
    EXPECT_EQ(CallByName(async.Get(), "DropCallback", {ValLong(connection)}), E_INVALIDARG);
    EXPECT_EQ(
        CallByName(async.Get(), "DropCallback", {ValLong(connection), RefLong(&error), ValLong(0)}),
        DISP_E_BADPARAMCOUNT);
    // The two refused drops left the registration in place, so this one still finds it.
    EXPECT_EQ(CallByName(async.Get(), "DropCallback", {ValLong(connection), RefLong(&error)}),
              S_OK);

    ComPtr<IKVRChannelSyncIO2Disp> burst = As<IKVRChannelSyncIO2Disp>(mgt.Get());
    LONG enable = 0, hartId = 0, maker = 0;
    VARIANT id;
    VariantInit(&id);
    // The base channel answers 1 (no search): its answer is the result.
    EXPECT_EQ(CallByName(burst.Get(), "SearchBurstModeDevice",
                         {RefLong(&enable), RefVariant(&id), RefLong(&hartId), RefLong(&maker)}),
              1);
    VariantClear(&id);
}

TEST(ChannelObject, SettingsChangeUnderOneClaimAtATime) {
    Server s;
    ComPtr<IKVRChannelMgtDisp> a = s.Channel(), b = s.Channel();
    LONG error = -1;
    Variant value(LONG(1));
    // The claim is checked whatever the name says, so any text will do here.
    hv::Bstr name = B("Anything");
    EXPECT_EQ(a->SetChannelProperty(name.Get(), *value.Get(), &error), S_FALSE);
    EXPECT_EQ(error, KVR_E_NOT_CLAIMED);
    EXPECT_EQ(a->LockChannel(&error), S_OK);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(a->LockChannel(&error), S_OK);  // holding it already
    EXPECT_EQ(b->LockChannel(&error), S_FALSE);
    EXPECT_EQ(error, KVR_E_SETTINGS_CLAIMED);

    // Taken before the apply, so that exactly one more start can be expected.
    const LONG starts = s.ch->Starts();
    EXPECT_EQ(a->ApplyChanges(&error), S_OK);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(s.ch->Starts(), starts + 1);  // the channel restarted with the settings

    // A failed apply keeps the claim.
    ChannelSettings refused = s.ch->GetPendingSettings();
    // With this text the test channel turns the settings down, and the apply reports E_FAIL.
    refused.strTexts[0] = "fail";
    s.ch->SetPendingSettings(refused);
    EXPECT_EQ(a->ApplyChanges(&error), S_FALSE);
    EXPECT_EQ(error, E_FAIL);
    // Object b being refused is the proof that a still holds the claim after its failed apply.
    EXPECT_EQ(b->LockChannel(&error), S_FALSE);

    EXPECT_EQ(a->UnlockChannel(&error), S_OK);
    // The claim is already given back, so a second unlock is refused and not ignored.
    EXPECT_EQ(a->UnlockChannel(&error), S_FALSE);
    EXPECT_EQ(error, KVR_E_NOT_CLAIMED);
    EXPECT_EQ(b->LockChannel(&error), S_OK);
    // An object gives the claim back when it goes: the client's reference and the server's.
    ComPtr<IKVRChannelMgtDisp> c = s.Channel();
    // Kept because ReleaseChannel needs a pointer to the object after b is cleared. It is a client
    // reference too, so the object ends only when the set's reference and this one are both gone.
    ComPtr<IUnknown> bIdentity = As<IUnknown>(b.Get());
    b = nullptr;
    EXPECT_EQ(c->LockChannel(&error), S_FALSE);  // the set's reference still holds b
    s.disp->ReleaseChannel(bIdentity.Get());
    bIdentity = nullptr;
    // Nobody called UnlockChannel for b; its end alone freed the claim for c.
    EXPECT_EQ(c->LockChannel(&error), S_OK);
}

TEST(ChannelObject, TheFileLogIsSetAndRunUnderTheClaim) {
    Server s;
    const auto folder = hv::testing::Root() / "comlogs";
    std::filesystem::create_directories(folder);
    s.ch->SetLogFolder((folder.string() + "/").c_str());
    ComPtr<IKVRChannelMgtDisp> mgt = s.Channel();
    ComPtr<IKVRChannelFileLogDisp> log = As<IKVRChannelFileLogDisp>(mgt.Get());
    // The index starts at 7 so that the -1 below is seen to be written by the refused StopLog.
    LONG state = -1, error = -1, index = 7;
    hv::Bstr fileName = B("FileName");
    Variant mine("Mine"), escape("../Mine");
    EXPECT_EQ(log->SetLogProperty(fileName.Get(), *mine.Get(), &error), S_FALSE);
    EXPECT_EQ(error, KVR_E_NOT_CLAIMED);
    // Without the claim StartLog still returns S_OK and tells of the refusal only in error, while
    // StopLog answers S_FALSE. A caller of StartLog has to look at error.
    EXPECT_EQ(log->StartLog(&state, &error), S_OK);
    EXPECT_EQ(error, KVR_E_NOT_CLAIMED);
    EXPECT_EQ(log->StopLog(&index, &error), S_FALSE);
    EXPECT_EQ(index, -1);

    ASSERT_EQ(mgt->LockChannel(&error), S_OK);
    // A name that would leave the log folder is refused.
    EXPECT_EQ(log->SetLogProperty(fileName.Get(), *escape.Get(), &error), S_FALSE);
    EXPECT_EQ(log->SetLogProperty(fileName.Get(), *mine.Get(), &error), S_OK);
    EXPECT_EQ(error, 0);
    Variant got;
    EXPECT_EQ(log->GetLogProperty(fileName.Get(), got.Get(), &error), S_OK);
    EXPECT_EQ(got.ToString(), "Mine");
    // The copy reaches the channel only through ApplyChanges.
    CChannelFileLog current;
    // The channel's own settings still have the default name, although the object's copy already
    // says Mine.
    s.ch->GetFileLogSettings(current);
    EXPECT_EQ(current.GetFileName(), "MasterLog");
    // The stop time defaults to the moment the settings were made; a start one second later
    // would stop at once, so give the log a day.
    hv::Bstr stopTime = B("StopTime");
    VARIANT later;
    VariantInit(&later);
    later.vt = VT_DATE;
    // A DATE counts in days, so adding 1.0 means the same time tomorrow.
    later.date = CLogDateTime::Now().m_dt + 1.0;
    EXPECT_EQ(log->SetLogProperty(stopTime.Get(), later, &error), S_OK);
    // The log runs with the channel's settings, not with the object's copy, so the changes must be
    // applied before the start for the new name and stop time to count.
    EXPECT_EQ(log->ApplyChanges(&error), S_OK);
    EXPECT_EQ(log->StartLog(&state, &error), S_OK);
    EXPECT_EQ(state, CChannelLog::running);
    EXPECT_EQ(error, 0);
    LogOneQuery(s.ch, 2);
    EXPECT_EQ(log->StopLog(&index, &error), S_OK);
    EXPECT_EQ(error, 0);
    // The index is that of the file just closed and appears in its name as 001.
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(std::filesystem::exists(folder / "Mine1_001.TXT"));
}

TEST(ChannelObject, RequestsAreRefusedWhenTheyCannotComplete) {
    Server s;
    // IsDeviceConnected is left out on purpose; it serves below as the operation that the channel
    // does not offer.
    s.ch->Support({CTX_RestartDevice, CTX_WriteDeviceProgramBlock});
    ComPtr<IKVRChannelAsyncIODisp> async = s.Channel<IKVRChannelAsyncIODisp>();
    auto sink = hv::com::MakeObject<TestSink>();
    hv::Bstr id = B("3.vrn");
    LONG tid = 12345, error = 0, connection = 0;

    // No sink for the context yet: nothing starts and the id is not written.
    EXPECT_EQ(async->RestartDevice(id.Get(), &tid, &error), S_FALSE);
    EXPECT_EQ(error, KVR_E_CALLBACK_NOT_FOUND);
    EXPECT_EQ(tid, 12345);
    // No sink is registered yet, but the answer is E_INVALIDARG and not the missing callback:
    // pointers are checked first.
    EXPECT_EQ(async->RestartDevice(id.Get(), nullptr, &error), E_INVALIDARG);
    EXPECT_EQ(async->RestartDevice(id.Get(), &tid, nullptr), E_INVALIDARG);

    EXPECT_EQ(async->AddCallback(CTX_RestartDevice, sink.Get(), &connection, &error), S_OK);
    // Stays 0 through the refusals below, so a refused registration gives out no connection
    // number. The same context is refused twice on one object even for the same sink.
    LONG scratch = 0;
    EXPECT_EQ(async->AddCallback(CTX_RestartDevice, sink.Get(), &scratch, &error), S_FALSE);
    EXPECT_EQ(error, KVR_E_CONTEXT_REGISTERED);
    EXPECT_EQ(async->AddCallback(100, sink.Get(), &scratch, &error), S_FALSE);
    EXPECT_EQ(error, KVR_E_BAD_CONTEXT);
    EXPECT_EQ(scratch, 0);
    EXPECT_EQ(async->AddCallback(CTX_RestartDevice, nullptr, &scratch, &error), E_INVALIDARG);

    // A bad id, an operation the channel does not offer, a channel that cannot start it.
    hv::Bstr badId = B("3");
    EXPECT_EQ(async->RestartDevice(badId.Get(), &tid, &error), S_FALSE);
    EXPECT_EQ(error, KVR_E_BAD_DEVICE_ID);
    // There is no sink for this context either, so the answer shows that support is checked before
    // the sink is looked up.
    EXPECT_EQ(async->IsDeviceConnected(id.Get(), &tid, &error), S_FALSE);
    EXPECT_EQ(error, KVR_E_OPERATION_NOT_SUPPORTED);
    s.ch->RefuseStart(true);
    EXPECT_EQ(async->RestartDevice(id.Get(), &tid, &error), S_FALSE);
    EXPECT_EQ(error, E_OUTOFMEMORY);
    s.ch->RefuseStart(false);
    CKVRChannelBase* object = FirstObject(s);
    // Requests that failed to start must not stay counted on the registration, as no completion
    // would ever come to take them off again.
    EXPECT_EQ(object->Callbacks().Find(DWORD(connection))->PendingTransactions(), 0u);

    // Program blocks: values and counts checked, the failure in error.
    Variant three, four;
    // One array of 3 elements and one of 4, so that the calls below can mix fitting and unfitting
    // sizes.
    ASSERT_EQ(CVariantHelper().CreateArray(*three.Get(), 3, VT_I4), 0);
    ASSERT_EQ(CVariantHelper().CreateArray(*four.Get(), 4, VT_I4), 0);
    LONG blockConnection = 0;
    async->AddCallback(CTX_WriteDeviceProgramBlock, sink.Get(), &blockConnection, &error);
    // The second array has 4 elements where 3 are expected, so the sizes do not agree and nothing
    // is started.
    EXPECT_EQ(async->WriteDeviceProgramBlock(id.Get(), 3, 1000, 3, *three.Get(), *four.Get(),
                                             *Variant().Get(), &tid, &error),
              S_FALSE);
    EXPECT_EQ(error, E_INVALIDARG);
    EXPECT_EQ(async->WriteDeviceProgramBlock(id.Get(), 0, 1000, 3, *three.Get(), *three.Get(),
                                             *Variant().Get(), &tid, &error),
              S_FALSE);
    EXPECT_EQ(error, E_INVALIDARG);
    // The same bad sizes with no place for the error: now the result itself is E_INVALIDARG.
    EXPECT_EQ(async->WriteDeviceProgramBlock(id.Get(), 3, 1000, 3, *three.Get(), *four.Get(),
                                             *Variant().Get(), &tid, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(async->WriteDeviceProgramBlock(id.Get(), 3, 1000, 3, *three.Get(), *three.Get(),
                                             *Variant().Get(), &tid, &error),
              S_OK);
    EXPECT_EQ(error, 0);
    // Looks into the transaction the channel was given, to see that the second array arrived with
    // its 3 elements.
    EXPECT_EQ(
        s.ch->Last()->m_programData[CTransaction::kProgramArray2]->parray->rgsabound[0].cElements,
        3u);

    // Here the result itself says not implemented, unlike RequestCommEvents, which returns S_FALSE
    // and puts the code in error.
    EXPECT_EQ(async->ResetDeviceAddress(id.Get(), 1, &tid, &error), E_NOTIMPL);

    // A channel that is not running refuses with its status, even what it does not offer;
    // without a failure status it still refuses.
    s.ch->SetEnabled(false);
    // Starting a disabled channel leaves it not running; the status is then set by hand to choose
    // what it refuses with.
    s.ch->StartChannel();
    s.ch->SetStatusForTest(LONG(0xC0041027));
    // The channel does not offer this operation, yet the answer is its status: whether it runs is
    // checked before what it supports.
    EXPECT_EQ(async->IsDeviceConnected(id.Get(), &tid, &error), S_FALSE);
    EXPECT_EQ(error, LONG(0xC0041027));
    s.ch->SetStatusForTest(0);
    EXPECT_EQ(async->RestartDevice(id.Get(), &tid, &error), S_FALSE);
    // With status 0 the error becomes E_FAIL, so that a refusal never reports success.
    EXPECT_EQ(error, E_FAIL);
}

TEST(ChannelObject, CompletionsArriveByNameFromTheServersThread) {
    Server s;
    s.ch->Support({CTX_SendDeviceCommand});
    // Plays the device's part for each transaction: it fails them all with status 16 and gives
    // return data only to the extended ones.
    s.ch->SetWork([](CTransaction& t) {
        t.m_nStatus = 16;
        if (t.m_bExtended) t.m_commandData[CTransaction::kReturnData] = Variant(LONG(4711));
    });
    ComPtr<IKVRChannelAsyncIODisp> a = s.Channel<IKVRChannelAsyncIODisp>();
    ComPtr<IKVRChannelAsyncIODisp> b = s.Channel<IKVRChannelAsyncIODisp>();
    auto sinkA = hv::com::MakeObject<TestSink>();
    auto sinkB = hv::com::MakeObject<TestSink>();
    LONG connection = 0, error = 0, tid1 = 0, tid2 = 0;
    ASSERT_EQ(a->AddCallback(CTX_SendDeviceCommand, sinkA.Get(), &connection, &error), S_OK);
    ASSERT_EQ(b->AddCallback(CTX_SendDeviceCommand, sinkB.Get(), &connection, &error), S_OK);

    hv::Bstr id = B("2.vrn");
    ASSERT_EQ(a->SendProtocolCommand(id.Get(), KVRPROT_CMD_Get_Tag, *Variant(LONG(1)).Get(), &tid1,
                                     &error),
              S_OK);
    // Waiting for the first completion before the second request fixes the order in which the two
    // calls are recorded.
    ASSERT_TRUE(sinkA->WaitForCalls(1));
    ASSERT_EQ(a->SendProtocolCommand(id.Get(), 10, *Variant(LONG(1)).Get(), &tid2, &error), S_OK);
    ASSERT_TRUE(sinkA->WaitForCalls(2));
    EXPECT_NE(tid1, tid2);

    std::vector<SinkCall> calls = sinkA->Calls();
    // The tag command is completed through the extended member, with four arguments including the
    // return data; command 10 below uses the plain member with three.
    EXPECT_EQ(calls[0].name, "OnSendDeviceCommandExtendedComplete");
    ASSERT_EQ(calls[0].args.size(), 4u);
    EXPECT_EQ(ArgText(calls[0], 0), "2.vrn");
    EXPECT_EQ(ArgLong(calls[0], 1), 20);
    EXPECT_EQ(ArgLong(calls[0], 2), 4711);
    // The status 16 set by the work is 0x10 and arrives as the last two digits of this code.
    EXPECT_EQ(ArgLong(calls[0], 3), LONG(0xC0042010));
    EXPECT_EQ(calls[1].name, "OnSendDeviceCommandComplete");
    EXPECT_EQ(calls[1].args.size(), 3u);
    // The other object's sink hears nothing of a's requests.
    EXPECT_EQ(sinkB->CallCount(), 0u);
}

// A client's first calls do not wait for a thread the server object needs only for channel
// objects' completions: it is made with the first channel object.
TEST(ChannelObject, TheServersDeliveryThreadComesWithTheFirstChannelObject) {
    // Each thread of the process has an entry in this directory, so counting the entries counts
    // the threads. This works on Linux only.
    auto threads = [] {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e :
             std::filesystem::directory_iterator("/proc/self/task"))
            ++n;
        return n;
    };
    Server s;  // its channel's threads, and a server object without a channel object
    // The fixture's server object is dropped so that the count is taken with the application's and
    // the channel's threads alone.
    s.disp = nullptr;
    s.server = nullptr;
    const size_t before = threads();
    s.server = CKVRServerObject::Create();
    s.server->QueryInterface(IID_IKVRProtocolServerDisp, s.disp.PutVoid());
    // Creating the server object and asking for its interface adds no thread.
    EXPECT_EQ(threads(), before);
    ComPtr<IKVRChannelMgtDisp> a = s.Channel();
    const size_t withOne = threads();
    // One more thread with the first channel object, and still the same number after the second:
    // they share it.
    EXPECT_EQ(withOne, before + 1);
    ComPtr<IKVRChannelMgtDisp> b = s.Channel();
    EXPECT_EQ(threads(), withOne);
}

TEST(ChannelObject, ASinkCallingBackDuringItsCompletionIsServed) {
    Server s;
    s.ch->Support({CTX_RestartDevice, CTX_IsDeviceConnected});
    ComPtr<IKVRChannelAsyncIODisp> async = s.Channel<IKVRChannelAsyncIODisp>();
    auto sink = hv::com::MakeObject<TestSink>();
    LONG connection = 0, error = 0;
    ASSERT_EQ(async->AddCallback(CTX_RestartDevice, sink.Get(), &connection, &error), S_OK);

    // The handler runs on the delivery thread while the test reads these, hence atomics. The four
    // results start at 1, so a 0 at the end means that the call was made and succeeded.
    std::atomic<LONG> again{1}, added{1}, asked{1}, dropped{1}, probe{0};
    std::atomic<int> restarts{0};
    sink->OnCall([&](const SinkCall& call) {
        hv::Bstr id = B("4.vrn");
        LONG tid = 0, e = 0, c = 0;
        // Only the first completion asks for another restart; without this condition each
        // completion would start the next one without end.
        if (call.name == "OnRestartDeviceComplete" && restarts++ == 0) {
            // A new request, a new registration and a request on it, from inside the call.
            async->RestartDevice(id.Get(), &tid, &e);
            again = e;
            async->AddCallback(CTX_IsDeviceConnected, sink.Get(), &c, &e);
            added = e;
            // The connection number is kept here for the later completion, which drops its own
            // registration with it.
            probe = c;
            async->IsDeviceConnected(id.Get(), &tid, &e);
            asked = e;
        } else if (call.name == "OnIsDeviceConnectedComplete") {
            async->DropCallback(probe.load(), &e);  // its own registration
            dropped = e;
        }
    });
    hv::Bstr id = B("4.vrn");
    LONG tid = 0;
    ASSERT_EQ(async->RestartDevice(id.Get(), &tid, &error), S_OK);
    // The three calls are the first restart, the second restart requested from inside it, and the
    // connection check.
    ASSERT_TRUE(sink->WaitForCalls(3));
    EXPECT_EQ(again.load(), 0);
    EXPECT_EQ(added.load(), 0);
    EXPECT_EQ(asked.load(), 0);
    EXPECT_EQ(dropped.load(), 0);
    EXPECT_EQ(restarts.load(), 2);
    // The dropped registration is gone; the restart one still serves.
    EXPECT_EQ(async->IsDeviceConnected(id.Get(), &tid, &error), S_FALSE);
    // The channel supports the operation, so only the dropped registration can be the reason.
    EXPECT_EQ(error, KVR_E_CALLBACK_NOT_FOUND);
    EXPECT_EQ(async->RestartDevice(id.Get(), &tid, &error), S_OK);
    // The fourth call comes from the restart just requested, through the registration that was
    // never dropped.
    ASSERT_TRUE(sink->WaitForCalls(4));
}

TEST(ChannelObject, AFailingSinkIsLeftAloneAndReleasedOnce) {
    // Declared before the server, so that it is still there whenever the sink's end counts it up.
    std::atomic<int> destroyed{0};
    Server s;
    s.ch->Support({CTX_RestartDevice});
    ComPtr<IKVRChannelAsyncIODisp> async = s.Channel<IKVRChannelAsyncIODisp>();
    {
        auto sink = hv::com::MakeObject<TestSink>(AllCompletionNames(), &destroyed);
        sink->SetFailing(true);
        LONG connection = 0, error = 0, tid = 0;
        ASSERT_EQ(async->AddCallback(CTX_RestartDevice, sink.Get(), &connection, &error), S_OK);
        hv::Bstr id = B("1.vrn");
        ASSERT_EQ(async->RestartDevice(id.Get(), &tid, &error), S_OK);
        ASSERT_TRUE(sink->WaitForCalls(1));
        // Three more requests are accepted although the first call to the sink failed; a failing
        // sink does not stop the channel from working.
        for (int i = 0; i < 3; ++i) ASSERT_EQ(async->RestartDevice(id.Get(), &tid, &error), S_OK);
        ASSERT_TRUE(fwcore::WaitUntil([&] { return s.ch->Done() == 4; }));
        CKVRChannelBase* object = FirstObject(s);
        auto callback = object->Callbacks().Find(DWORD(connection));
        // Done tells only that the worker is finished, and delivery comes later. Waiting until
        // nothing is pending makes sure that all four completions were dealt with before the calls
        // are counted.
        ASSERT_TRUE(fwcore::WaitUntil([&] { return callback->PendingTransactions() == 0; }));
        // One call for four completions: after the first failure the other three were dropped
        // without calling the sink.
        EXPECT_EQ(sink->CallCount(), 1u);
        EXPECT_EQ(async->DropCallback(connection, &error), S_OK);
    }
    // The thread that delivered the last completion may still hold the registration a moment.
    EXPECT_TRUE(fwcore::WaitUntil([&] { return destroyed.load() > 0; }));
    // The wait above ends at the first destruction; this check shows that there was not a second.
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(ChannelObject, DroppingWhileTheChannelWorksCancelsTheWork) {
    Server s;
    s.ch->Support({CTX_RestartDevice});
    // The closed gate holds the worker inside the operation, so that the drop surely comes while
    // the work is going on.
    s.ch->CloseGate();
    ComPtr<IKVRChannelAsyncIODisp> async = s.Channel<IKVRChannelAsyncIODisp>();
    auto sink = hv::com::MakeObject<TestSink>();
    LONG connection = 0, error = 0, tid = 0;
    ASSERT_EQ(async->AddCallback(CTX_RestartDevice, sink.Get(), &connection, &error), S_OK);
    hv::Bstr id = B("1.vrn");
    ASSERT_EQ(async->RestartDevice(id.Get(), &tid, &error), S_OK);
    ASSERT_TRUE(fwcore::WaitUntil([&] { return s.ch->Working() == 1; }));
    // The drop does not wait for the worker; the worker is told to stop and keeps what it
    // works on until it is done.
    EXPECT_EQ(async->DropCallback(connection, &error), S_OK);
    // The test never opens the gate. The worker gets past it because the drop cancelled its
    // transaction.
    ASSERT_TRUE(fwcore::WaitUntil([&] { return s.ch->Done() == 1; }));
    // Reading the transaction here is possible because the channel keeps its last one, even after
    // the registration has gone. It ends as cancelled and not as complete.
    EXPECT_TRUE(s.ch->Last()->IsCancelled());
    EXPECT_FALSE(s.ch->Last()->IsComplete());
    Sleep(300);  // three delivery periods: nothing may arrive
    EXPECT_EQ(sink->CallCount(), 0u);
}

TEST(ChannelObject, TheRealtimeLogArrivesAsCommEvents) {
    Server s;
    ComPtr<IKVRChannelLogDisp> log = s.Channel<IKVRChannelLogDisp>();
    auto sink = hv::com::MakeObject<TestSink>();
    LONG connection = 0, error = 0, other = 0;
    // Starting the real-time log registers the sink by itself and returns the connection that
    // StopLog wants later. No claim is needed.
    ASSERT_EQ(log->StartLog(CTX_CommEvent, sink.Get(), &connection, &error), S_OK);
    EXPECT_EQ(error, 0);
    // An object runs one real-time log at a time, and the refused second start does not attach it
    // to the channel again: the count stays 1.
    EXPECT_EQ(log->StartLog(CTX_CommEvent, sink.Get(), &other, &error), S_FALSE);
    EXPECT_EQ(error, KVR_E_REALTIME_LOG_RUNNING);
    EXPECT_EQ(s.ch->GetRealtimeLogCount(), 1);
    ComPtr<IKVRChannelLogDisp> second = s.Channel<IKVRChannelLogDisp>();
    // Uses a second object, so that the context is the reason for the refusal and not a log that
    // already runs.
    EXPECT_EQ(second->StartLog(CTX_SendDeviceCommand, sink.Get(), &other, &error), S_FALSE);
    EXPECT_EQ(error, KVR_E_BAD_CONTEXT);

    LogOneQuery(s.ch, 2);
    ASSERT_TRUE(sink->WaitForCalls(1));
    SinkCall event = sink->Calls()[0];
    EXPECT_EQ(event.name, "OnCommEvent");
    ASSERT_EQ(event.args.size(), 2u);
    EXPECT_EQ(ArgLong(event, 0), 2);  // the request and the response line
    ASSERT_EQ(event.args[1].Type(), VT_ARRAY | VT_BSTR);
    // The array's length agrees with the line count in the first argument.
    EXPECT_EQ(event.args[1]->parray->rgsabound[0].cElements, 2u);

    // A wrong connection stops the log all the same and says so.
    EXPECT_EQ(log->StopLog(connection + 1000, &error), S_FALSE);
    EXPECT_EQ(error, KVR_E_CALLBACK_NOT_FOUND);
    EXPECT_EQ(s.ch->GetRealtimeLogCount(), 0);
    // Logged after the stop, so that the wait below can show that nothing more is delivered.
    LogOneQuery(s.ch, 2);
    Sleep(300);
    EXPECT_EQ(sink->CallCount(), 1u);
    EXPECT_EQ(log->StopLog(connection, &error), S_OK);  // not running: nothing to do
}

TEST(ChannelObject, TheLastReleaseDetachesARunningLogAndReleasesTheSink) {
    // Outlives the server and the sink, whose end is counted here.
    std::atomic<int> destroyed{0};
    Server s;
    {
        ComPtr<IKVRChannelLogDisp> log = s.Channel<IKVRChannelLogDisp>();
        auto sink = hv::com::MakeObject<TestSink>(AllCompletionNames(), &destroyed);
        LONG connection = 0, error = 0;
        ASSERT_EQ(log->StartLog(CTX_CommEvent, sink.Get(), &connection, &error), S_OK);
        ASSERT_EQ(s.ch->GetRealtimeLogCount(), 1);
        // Drops the reference of the server's set. The object then lives by the log pointer alone
        // and ends with this block. The sink variable goes before that pointer, so the last
        // reference to the sink is the channel object's.
        s.disp->ReleaseChannel(As<IUnknown>(log.Get()).Get());
    }
    EXPECT_EQ(CKVRChannelBase::LiveCount(), 0u);
    EXPECT_EQ(s.ch->GetRealtimeLogCount(), 0);
    // Checked without waiting: the log is detached and the sink released by the time the last
    // Release returns.
    EXPECT_EQ(destroyed.load(), 1);
    LogOneQuery(s.ch, 2);  // the channel goes on logging without the object
}

TEST(ChannelObject, StatisticsRefreshEverySixthRead) {
    Server s;
    ComPtr<IKVRChannelSyncIODisp> stats = s.Channel<IKVRChannelSyncIODisp>();
    hv::Bstr name = B("RealTimeMessagesReceived");
    auto read = [&] {
        Variant v;
        LONG error = -1;
        EXPECT_EQ(stats->GetStatistic(name.Get(), v.Get(), &error), S_OK);
        EXPECT_EQ(error, 0);
        return v.ToLong();
    };
    std::vector<LONG> seen;
    // Each round reads first and logs one query after, so the channel's own count has grown by one
    // before each further read.
    for (int i = 1; i <= 13; ++i) {
        seen.push_back(read());
        LogOneQuery(s.ch, 2);  // the channel's count grows after every read
    }
    // Fresh at the 1st, 7th and 13th read, the snapshot's in between.
    for (int i = 1; i < 6; ++i) EXPECT_EQ(seen[i], seen[0]) << i;
    // The 7th read takes a new snapshot, after the six queries logged since the first read.
    EXPECT_EQ(seen[6], seen[0] + 6);
    for (int i = 7; i < 12; ++i) EXPECT_EQ(seen[i], seen[6]) << i;
    EXPECT_EQ(seen[12], seen[0] + 12);
    Variant v;
    LONG error = 0;
    hv::Bstr unknown = B("NoSuchValue");
    // A name that is not among the statistics is refused with S_FALSE, without ending the
    // snapshot's use.
    EXPECT_EQ(stats->GetStatistic(unknown.Get(), v.Get(), &error), S_FALSE);
}

TEST(ServerDisp, ReleaseChannelDropsTheSetReferenceOnce) {
    Server s;
    ComPtr<IKVRChannelMgtDisp> a = s.Channel(), b = s.Channel();
    EXPECT_EQ(s.disp->ReleaseChannel(a.Get()), S_OK);
    // The object is no longer in the set, so this call must leave the client's own reference
    // alone; otherwise the use of a below would reach a dead object.
    EXPECT_EQ(s.disp->ReleaseChannel(a.Get()), S_OK);  // not twice
    EXPECT_EQ(s.disp->ReleaseChannel(nullptr), S_OK);
    LONG status = -1;
    EXPECT_EQ(a->GetChannelStatus(&status), S_OK);  // the client's reference holds it
    EXPECT_EQ(status, 0);
    // Object a lives by its client alone, b by its client and the set.
    EXPECT_EQ(CKVRChannelBase::LiveCount(), 2u);
    a = nullptr;
    EXPECT_EQ(CKVRChannelBase::LiveCount(), 1u);
    EXPECT_EQ(b->GetChannelStatus(&status), S_OK);
    // The server object's end drops the rest of its set.
    b = nullptr;
    // The client has let go of b, but the set still holds it.
    EXPECT_EQ(CKVRChannelBase::LiveCount(), 1u);
    s.disp = nullptr;
    // Both variables hold the server object, so it ends only when the second one is cleared, and
    // its set goes with it.
    s.server = nullptr;
    EXPECT_EQ(CKVRChannelBase::LiveCount(), 0u);
}

TEST(ServerDisp, AnswersFromTheApplication) {
    Server s;
    LONG count = 0;
    EXPECT_EQ(s.disp->GetChannelCount(&count), S_OK);
    // Counts the channels present, here the one in slot 0, and not the available slots.
    EXPECT_EQ(count, 1);

    ComPtr<IUnknown> found;
    hv::Bstr port = B("com7");
    EXPECT_EQ(s.disp->GetChannelByCommDevice(port.Get(), found.Put()), S_OK);
    EXPECT_TRUE(found);
    hv::Bstr nowhere = B("COM9");
    IUnknown* untouched = nullptr;
    EXPECT_EQ(s.disp->GetChannelByCommDevice(nowhere.Get(), &untouched), S_FALSE);
    EXPECT_EQ(untouched, nullptr);

    // A value to compare only: it is no real string, so it must be neither read nor freed.
    BSTR vendor = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(s.disp->GetVendorInfo(&vendor), S_OK);  // no vendor text: left as it was
    EXPECT_EQ(vendor, reinterpret_cast<BSTR>(0x1));
    DATE now = 0, start = 0;
    EXPECT_EQ(s.disp->GetCurrentTime(&now), S_OK);
    // Day 40000 of the DATE calendar falls in 2009, so any present-day clock is above it and an
    // unset 0 is not.
    EXPECT_GT(now, 40000.0);
    // A day has 86400 seconds. Rounding the time to the nearest second and dividing again gives
    // the same number only if there was no fraction of a second in it.
    EXPECT_EQ(now, double(LONGLONG(now * 86400.0 + 0.5)) / 86400.0);  // whole seconds
    EXPECT_EQ(s.disp->GetStartTime(&start), S_OK);
    EXPECT_EQ(s.disp->GetStartTime(nullptr), E_INVALIDARG);

    ComPtr<IKVRAdministrationDisp> admin = As<IKVRAdministrationDisp>(s.disp.Get());
    LONG error = 0;
    EXPECT_EQ(admin->GetBackupState(&error), S_FALSE);
    EXPECT_EQ(error, E_NOTIMPL);
    DATE date = 1;
    // All start at 1, so the zeros further down are known to be written by GetBackupInfo.
    LONG v1 = 1, v2 = 1, v3 = 1;
    EXPECT_EQ(admin->GetBackupStatus(&date, &v1, &v2, &v3, &error), S_FALSE);
    EXPECT_EQ(error, E_NOTIMPL);
    EXPECT_EQ(admin->GetBackupInfo(&date, &v1, &v2, &v3, &error), S_OK);
    EXPECT_EQ(date, 0);
    EXPECT_EQ(v1 + v2 + v3, 0);
    EXPECT_EQ(admin->GetBackupInfo(&date, &v1, nullptr, &v3, &error), E_INVALIDARG);
    hv::Bstr empty = B("");
    EXPECT_EQ(admin->Backup(empty.Get(), &error), E_INVALIDARG);

    hv::Bstr reason = B("Maintenance");
    // The request only marks the application: the calls after it are still answered, and they
    // report the requested state and the reason.
    EXPECT_EQ(admin->Shutdown(0, 3600, reason.Get(), &error), S_OK);
    EXPECT_EQ(error, 0);
    DATE d1, d2, d3;
    LONG state = 0, band = 0, major = 0, minor = 0, build = 0, reserved = 1;
    BSTR text = nullptr;
    ASSERT_EQ(admin->GetServerInfo(&d1, &d2, &d3, &state, &band, &major, &minor, &build, &reserved,
                                   &text, &error),
              S_OK);
    // The text belongs to the caller once the call has succeeded.
    SysFreeString(text);
    EXPECT_EQ(state, KVR_STATUS_SHUTDOWN_REQUESTED);
    EXPECT_EQ(reserved, 0);
    EXPECT_EQ(s.app.GetShutdownReason(), "Maintenance");
    // Each output has to be there; a null text pointer alone makes the call fail.
    EXPECT_EQ(admin->GetServerInfo(&d1, &d2, &d3, &state, &band, &major, &minor, &build, &reserved,
                                   nullptr, &error),
              E_INVALIDARG);

    ComPtr<IKVRDeviceMgtDisp> devices = As<IKVRDeviceMgtDisp>(s.disp.Get());
    Variant a, b, c;
    // Nulls in the first two places do not matter to this member, while a null in the last one is
    // refused before it can say that it is not implemented.
    EXPECT_EQ(devices->DeviceMethod4(nullptr, nullptr, a.Get()), E_NOTIMPL);
    EXPECT_EQ(devices->DeviceMethod4(a.Get(), b.Get(), nullptr), E_INVALIDARG);
    // This member insists on its second argument too.
    EXPECT_EQ(devices->DeviceMethod7(a.Get(), nullptr, c.Get()), E_INVALIDARG);
}

TEST(ServerDisp, HandsOutChannelsByName) {
    Server s;
    ComPtr<IDispatch> disp = As<IDispatch>(s.disp.Get());
    VARIANT number;
    VariantInit(&number);
    // The channel number is a SHORT, which travels as VT_I2.
    number.vt = VT_I2;
    number.iVal = 1;
    IUnknown* channel = nullptr;
    VARIANT out;
    VariantInit(&out);
    out.vt = VT_BYREF | VT_UNKNOWN;
    // The member writes the new object's pointer through this address and gives a reference with
    // it.
    out.ppunkVal = &channel;
    ASSERT_EQ(CallByName(disp.Get(), "GetChannel", {number, out}), S_OK);
    ASSERT_NE(channel, nullptr);
    ComPtr<IKVRChannelMgtDisp> mgt = As<IKVRChannelMgtDisp>(channel);
    // As took a reference of its own, so the one from the call is given back here and mgt keeps
    // the object alive.
    channel->Release();
    EXPECT_TRUE(mgt);
    number.iVal = 40;
    // Cleared so that null afterwards shows that a number above 32 hands out nothing, by name as
    // well as directly.
    channel = nullptr;
    EXPECT_EQ(CallByName(disp.Get(), "GetChannel", {number, out}), S_FALSE);
    EXPECT_EQ(channel, nullptr);
}
