// Completions by method name: the status rules, request validation, the arguments of each
// context, and the delivery pass with real sinks found through GetIDsOfNames.
#include <gtest/gtest.h>

#include <future>

#include "servers/framework/tests/opc_disp_fixtures.h"

using namespace opcdisp;
using hv::ComPtr;
using hv::Variant;

namespace {

// A callback over a sink, registered in a list; no channel behind it.
struct Registered {
    explicit Registered(LONG context, IDispatch* sink) {
        auto cb = std::make_shared<CCallback>();
        EXPECT_TRUE(cb->Init(sink, nullptr, context, 1));
        callback = list.Add(cb);
    }
    // A complete transaction with its fields set by fill.
    std::shared_ptr<CTransaction> Complete(const std::function<void(CTransaction&)>& fill) {
        std::shared_ptr<CTransaction> t;
        DWORD connection = 0, id = 0;
        EXPECT_EQ(list.NewTransaction(callback->GetContext(), &t, &connection, &id), 0);
        fill(*t);
        t->BeginWork();
        t->EndWork(true);
        return t;
    }
    CCallbackList list;
    std::shared_ptr<CCallback> callback;
};

Variant LongArray(std::initializer_list<LONG> values) {
    Variant v;
    v->vt = VT_ARRAY | VT_I4;
    v->parray = SafeArrayCreateVector(VT_I4, 0, ULONG(values.size()));
    LONG i = 0;
    for (LONG x : values) {
        SafeArrayPutElement(v->parray, &i, &x);
        ++i;
    }
    return v;
}

Variant TextArray(std::initializer_list<const char*> values) {
    Variant v;
    v->vt = VT_ARRAY | VT_BSTR;
    v->parray = SafeArrayCreateVector(VT_BSTR, 0, ULONG(values.size()));
    LONG i = 0;
    for (const char* x : values) {
        hv::Bstr b{std::string_view(x)};
        SafeArrayPutElement(v->parray, &i, b.Get());
        ++i;
    }
    return v;
}

std::vector<std::string> Texts(const Variant& array) {
    std::vector<std::string> out;
    if (array.Type() != (VT_ARRAY | VT_BSTR)) return out;
    for (LONG i = 0; i < LONG(array->parray->rgsabound[0].cElements); ++i) {
        BSTR b = nullptr;
        SafeArrayGetElement(array->parray, &i, &b);
        hv::Bstr owned;
        owned.Attach(b);
        out.push_back(owned.ToString());
    }
    return out;
}

std::vector<LONG> Longs(const Variant& array) {
    std::vector<LONG> out;
    if (array.Type() != (VT_ARRAY | VT_I4)) return out;
    for (LONG i = 0; i < LONG(array->parray->rgsabound[0].cElements); ++i) {
        LONG x = 0;
        SafeArrayGetElement(array->parray, &i, &x);
        out.push_back(x);
    }
    return out;
}

}  // namespace

TEST(CompletionStatus, DeviceCodesMapIntoTheServerFamily) {
    struct Case {
        LONG in, out;
    };
    for (const Case& c : {Case{0, 0}, Case{1, LONG(0xC0042001)}, Case{16, LONG(0xC0042010)},
                          Case{178, LONG(0xC00420B2)}, Case{179, 179}, Case{200, 200}, Case{-5, -5},
                          Case{LONG(0xC0041027), LONG(0xC0041027)}})
        EXPECT_EQ(MapCompletionStatus(c.in), c.out) << c.in;
}

TEST(CompletionStatus, WideStatusesKeepTheirThirteenBits) {
    struct Case {
        LONG in, out;
    };
    for (const Case& c :
         {Case{0, 0}, Case{1, LONG(0xC0042001)}, Case{4095, LONG(0xC0042FFF)},
          Case{4096, LONG(0xC0043000)}, Case{4097, LONG(0xC0043001)}, Case{8191, LONG(0xC0043FFF)},
          Case{8192, 8192}, Case{-1, -1}, Case{LONG(0xC0041027), LONG(0xC0041027)}})
        EXPECT_EQ(MapWideDeviceStatus(c.in), c.out) << c.in;
    // What folding onto 12 bits would confuse stays apart.
    EXPECT_NE(MapWideDeviceStatus(4096 + 16), MapWideDeviceStatus(16));
}

TEST(CompletionNames, EveryContextHasItsMethod) {
    EXPECT_STREQ(CompletionMethodName(101), "OnChangeDeviceAddressComplete");
    EXPECT_STREQ(CompletionMethodName(111), "OnCommEvent");
    EXPECT_STREQ(CompletionMethodName(114), "OnSendDeviceCommand2Complete");
    EXPECT_STREQ(CompletionMethodName(117), "OnSendDeviceCommand3Complete");
    EXPECT_STREQ(ExtendedCompletionMethodName(106), "OnReportSlaveIDExtendedComplete");
    EXPECT_STREQ(ExtendedCompletionMethodName(113), "OnSendDeviceCommandExtendedComplete");
    EXPECT_STREQ(ExtendedCompletionMethodName(116), "OnReportSlaveIDWithTagComplete");
    EXPECT_EQ(CompletionMethodName(100), nullptr);
    EXPECT_EQ(CompletionMethodName(118), nullptr);
    EXPECT_EQ(AllCompletionNames().size(), 19u);  // 17 contexts, two further extended names
}

TEST(TransactionValidate, RequestsAreCheckedPerContext) {
    struct Case {
        LONG context;
        const char* id;
        LONG command;  // also the protocol mode of 112
        LONG kind;
        LONG result;
        LONG extended;
    };
    const LONG bad = KVR_E_BAD_DEVICE_ID, high = KVR_E_VALUE_TOO_HIGH, low = KVR_E_VALUE_TOO_LOW;
    const Case cases[] = {
        {101, "3.vrn", 0, 0, 0, 0},
        {101, "3", 0, 0, bad, 0},
        {107, "3.nosuchtype", 0, 0, 0, 0},  // an unknown type name is no fault here
        {105, "12", 0, 0, 0, 0},
        {105, "12.vrn", 0, 0, 0, 0},  // the number at its start is the address
        {105, "vrn", 0, 0, bad, 0},
        {106, "*.*", 0, 0, 0, 1},
        {106, "4.bsk", 0, 0, 0, 0},
        {106, "4", 0, 0, 0, 0},
        {106, "x", 0, 0, bad, 0},
        {116, "*.*", 0, 0, 0, 1},
        {111, "", 0, 0, 0, 0},
        {112, "1.vrn", 0, 0, low, 0},
        {112, "1.vrn", 7, 0, high, 0},
        {112, "1", 3, 0, bad, 0},
        {112, "1.vrn", 6, 0, 0, 0},
        {113, "2.15.vrn", 10, 0, 0, 0},
        {113, "2.vrn", 20, 0, 0, 1},
        {113, "2", 20, 0, bad, 1},  // extended whatever the id gives
        {113, "2.vrn", 0, 0, low, 0},
        {113, "2.vrn", 46, 0, high, 0},
        {114, "2.vrn", 45, 0, 0, 0},
        {114, "2.vrn", 46, 0, high, 0},
        {115, "2.vrn", 0, 0, 0, 0},
        {117, "2.vrn", 778, 3, 0, 0},
        {117, "2.vrn", 779, 3, high, 0},
        {117, "2.vrn", -1, 3, low, 0},
        {117, "2.vrn", 5000, 0, 0, 0},        // the range is HART's only
        {117, "2.nosuchtype", 3, 3, bad, 0},  // here the type must convert
        {100, "1.vrn", 0, 0, KVR_E_UNKNOWN_CONTEXT, 0},
        {118, "1.vrn", 0, 0, KVR_E_UNKNOWN_CONTEXT, 0},
    };
    for (const Case& c : cases) {
        CTransaction t;
        t.m_nContext = c.context;
        t.m_strDeviceId = c.id;
        t.m_nCommand = c.command;
        t.m_nProtocolMode = c.command;
        EXPECT_EQ(t.Validate(c.kind), c.result) << c.context << " " << c.id << " " << c.command;
        EXPECT_EQ(t.m_bExtended, c.extended) << c.context << " " << c.id;
    }
}

TEST(TransactionValidate, FieldsAreDecodedFromTheIds) {
    CTransaction a;
    a.m_nContext = CTX_SendDeviceCommand;
    a.m_strDeviceId = "2.15.vrn";
    a.m_nCommand = 3;
    ASSERT_EQ(a.Validate(0), 0);
    EXPECT_EQ(a.m_nAddress, 2);
    EXPECT_EQ(a.m_nSecondNumber, 15);
    EXPECT_STREQ(a.m_strTypeName, "vrn");
    EXPECT_EQ(a.m_nDeviceType, 22);

    CTransaction b;
    b.m_nContext = CTX_ChangeDeviceAddresses;
    b.m_strDeviceId = "3.bsk";
    b.m_strSecondDeviceId = "9.klt";
    ASSERT_EQ(b.Validate(0), 0);
    EXPECT_EQ(b.m_nAddress, 3);
    EXPECT_EQ(b.m_nSecondNumber, 9);
    EXPECT_STREQ(b.m_strSecondTypeName, "klt");
    b.m_strSecondDeviceId = "9";
    EXPECT_EQ(b.Validate(0), KVR_E_BAD_DEVICE_ID);
}

TEST(CompletionArguments, ExtendedIdentificationListsTheDevices) {
    CTransaction t;
    t.m_nContext = CTX_ReportSlaveID;
    t.m_bExtended = 1;
    t.m_nDeviceCount = 3;
    t.m_nStatus = 16;
    t.m_deviceLists[CTransaction::listAddresses] = LongArray({1, 2, 7});
    t.m_deviceLists[CTransaction::listDeviceTypes] = LongArray({22, 25, 7});
    t.m_deviceLists[CTransaction::listConfigurationCodes] = LongArray({5, 6, 7});
    t.m_deviceLists[CTransaction::listPackedVersions] =
        LongArray({LONG(MakeVersion(2, 'A', 3)), LONG(MakeVersion(1, 'C', 9)), 0});
    t.m_deviceLists[CTransaction::listUnitIds] = LongArray({100, 200, 300});
    t.m_deviceLists[CTransaction::listDeviceStatus] = LongArray({0, 0, 1});

    std::vector<Variant> args = BuildCompletionArguments(t, 0);
    ASSERT_EQ(args.size(), 10u);
    EXPECT_EQ(args[0].ToLong(), 3);
    // A type number without a name leaves the id its address and a point only.
    EXPECT_EQ(Texts(args[1]), (std::vector<std::string>{"1.vrn", "2.mirel", "7."}));
    EXPECT_EQ(Longs(args[2]), (std::vector<LONG>{22, 25, 7}));
    EXPECT_EQ(Longs(args[4]), (std::vector<LONG>{2, 1, 0}));
    EXPECT_EQ(Longs(args[5]), (std::vector<LONG>{'A', 'C', 0}));
    EXPECT_EQ(Longs(args[6]), (std::vector<LONG>{3, 9, 0}));
    EXPECT_EQ(Longs(args[7]), (std::vector<LONG>{100, 200, 300}));
    EXPECT_EQ(args[9].ToLong(), LONG(0xC0042010));

    // Type 25 is named "lodden" on a fieldbus channel.
    args = BuildCompletionArguments(t, kProtocolKindFieldbus);
    EXPECT_EQ(Texts(args[1])[1], "2.lodden");
}

TEST(CompletionArguments, NoDeviceFoundGivesEmptyArrays) {
    CTransaction t;
    t.m_nContext = CTX_ReportSlaveID;
    t.m_strDeviceId = "*.*";
    ASSERT_EQ(t.Validate(0), 0);
    std::vector<Variant> args = BuildCompletionArguments(t, 0);
    ASSERT_EQ(args.size(), 10u);
    EXPECT_EQ(args[0].ToLong(), 0);
    ASSERT_EQ(args[1].Type(), VT_ARRAY | VT_BSTR);
    EXPECT_EQ(args[1]->parray->rgsabound[0].cElements, 0u);
    ASSERT_EQ(args[2].Type(), VT_ARRAY | VT_I4);
    EXPECT_EQ(args[2]->parray->rgsabound[0].cElements, 0u);
}

TEST(CompletionArguments, EachContextHasItsParameterList) {
    CTransaction t;
    t.m_strDeviceId = "4.vrn";
    t.m_strSecondDeviceId = "5.vrn";
    t.m_nStatus = 3;
    t.m_nSecondStatus = 4096;
    t.m_nCommand = 20;
    t.m_nCommandValue = 8;
    t.m_nProtocolMode = 2;
    t.m_nProgramBlock = 6;
    t.m_nDeviceCount = 1;
    t.m_deviceLists[CTransaction::listAddresses] = LongArray({4});
    t.m_deviceLists[CTransaction::listDeviceTypes] = LongArray({22});
    t.m_deviceLists[CTransaction::listTags] = TextArray({"TANK-1"});
    t.m_commandData[CTransaction::kReturnData] = Variant(LONG(77));
    t.m_commandResults[0] = Variant(LONG(1));
    struct Case {
        LONG context;
        LONG extended;
        size_t count;
    };
    for (const Case& c :
         {Case{101, 0, 2}, Case{102, 0, 4}, Case{105, 0, 2}, Case{106, 0, 8}, Case{110, 0, 3},
          Case{111, 0, 2}, Case{112, 0, 3}, Case{113, 0, 3}, Case{113, 1, 4}, Case{114, 0, 4},
          Case{115, 0, 8}, Case{116, 0, 11}, Case{117, 0, 6}}) {
        t.m_nContext = c.context;
        t.m_bExtended = c.extended;
        EXPECT_EQ(BuildCompletionArguments(t, 0).size(), c.count) << c.context;
    }
    t.m_nContext = CTX_ChangeDeviceAddresses;
    t.m_bExtended = 0;
    std::vector<Variant> args = BuildCompletionArguments(t, 0);
    EXPECT_EQ(args[1].ToLong(), LONG(0xC0042003));
    EXPECT_EQ(args[2].ToString(), "5.vrn");
    EXPECT_EQ(args[3].ToLong(), LONG(0xC0043000));
    t.m_nContext = CTX_ReportSlaveIDWithTag;
    args = BuildCompletionArguments(t, 0);
    EXPECT_EQ(Texts(args[9]), std::vector<std::string>{"TANK-1"});
    t.m_nContext = CTX_SendDeviceCommand;
    t.m_bExtended = 1;
    args = BuildCompletionArguments(t, 0);
    EXPECT_EQ(args[2].ToLong(), 77);  // the return data
    t.m_nContext = CTX_Max;
    args = BuildCompletionArguments(t, 0);
    EXPECT_EQ(args[2].ToLong(), 1);
    EXPECT_EQ(args[3].Type(), VT_EMPTY);  // an empty result stays empty
}

TEST(CallbackDelivery, CompletionsGoByNameOnceAndInOrder) {
    auto sink = hv::com::MakeObject<TestSink>();
    Registered r(CTX_RestartDevice, sink.Get());
    auto pending = r.callback;
    std::shared_ptr<CTransaction> open;
    DWORD connection = 0, id = 0;
    ASSERT_EQ(r.list.NewTransaction(CTX_RestartDevice, &open, &connection, &id), 0);
    EXPECT_EQ(connection, r.callback->GetConnection());
    EXPECT_EQ(id, open->m_dwTransactionId);
    r.Complete([](CTransaction& t) {
        t.m_strDeviceId = "1.vrn";
        t.m_nStatus = 0;
    });
    r.Complete([](CTransaction& t) {
        t.m_strDeviceId = "2.vrn";
        t.m_nStatus = 5;
    });

    r.list.DeliverAll();
    std::vector<SinkCall> calls = sink->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "OnRestartDeviceComplete");
    EXPECT_EQ(ArgText(calls[0], 0), "1.vrn");
    EXPECT_EQ(ArgLong(calls[0], 1), 0);
    EXPECT_EQ(ArgText(calls[1], 0), "2.vrn");
    EXPECT_EQ(ArgLong(calls[1], 1), LONG(0xC0042005));
    EXPECT_EQ(sink->LastLocale(), LCID(0x400));
    EXPECT_EQ(sink->LastFlags(), DISPATCH_METHOD);
    EXPECT_FALSE(sink->LastHadResult());

    // Delivered transactions are gone; the one not complete waits.
    EXPECT_EQ(r.callback->PendingTransactions(), 1u);
    r.list.DeliverAll();
    EXPECT_EQ(sink->CallCount(), 2u);
    open->EndWork(true);
    r.list.DeliverAll();
    EXPECT_EQ(sink->CallCount(), 3u);
    EXPECT_EQ(r.callback->PendingTransactions(), 0u);
}

TEST(CallbackDelivery, AFailedCallIsTheLastTheSinkGets) {
    std::atomic<int> destroyed{0};
    {
        auto sink = hv::com::MakeObject<TestSink>(AllCompletionNames(), &destroyed);
        Registered r(CTX_IsDeviceConnected, sink.Get());
        sink->SetFailing(true);
        r.Complete([](CTransaction& t) { t.m_strDeviceId = "1"; });
        r.list.DeliverAll();
        EXPECT_EQ(sink->CallCount(), 1u);
        EXPECT_TRUE(r.callback->IsDead());
        sink->SetFailing(false);
        // The channel goes on completing; the sink hears nothing more, and the context stays
        // taken until the client drops it.
        for (int i = 0; i < 3; ++i) r.Complete([](CTransaction& t) { t.m_strDeviceId = "1"; });
        r.list.DeliverAll();
        EXPECT_EQ(sink->CallCount(), 1u);
        EXPECT_EQ(r.callback->PendingTransactions(), 0u);
        EXPECT_EQ(r.list.FindContext(CTX_IsDeviceConnected), 0);
        EXPECT_EQ(r.list.Remove(r.callback->GetConnection()), 0);
        r.callback.reset();
        EXPECT_EQ(destroyed.load(), 0);  // the test still holds the sink
    }
    EXPECT_EQ(destroyed.load(), 1);  // released once, not twice
}

TEST(CallbackDelivery, MissingNamesMarkDeadOrSkipAsTheyShould) {
    // Without the context's own name the sink is dead at the first lookup.
    auto nameless = hv::com::MakeObject<TestSink>(std::set<std::string>{"Other"});
    Registered a(CTX_RestartDevice, nameless.Get());
    a.Complete([](CTransaction&) {});
    a.list.DeliverAll();
    EXPECT_TRUE(a.callback->IsDead());
    EXPECT_EQ(nameless->CallCount(), 0u);

    // Without the extended name only the extended completions are lost.
    auto plain =
        hv::com::MakeObject<TestSink>(std::set<std::string>{"OnSendDeviceCommandComplete"});
    Registered b(CTX_SendDeviceCommand, plain.Get());
    b.Complete([](CTransaction& t) {
        t.m_nCommand = 20;
        t.m_bExtended = 1;
    });
    b.Complete([](CTransaction& t) { t.m_nCommand = 10; });
    b.list.DeliverAll();
    EXPECT_FALSE(b.callback->IsDead());
    ASSERT_EQ(plain->CallCount(), 1u);
    EXPECT_EQ(plain->Calls()[0].name, "OnSendDeviceCommandComplete");
    EXPECT_EQ(ArgLong(plain->Calls()[0], 1), 10);
    // The member ids are looked up once per name, not once per completion.
    const int lookups = plain->Lookups();
    b.Complete([](CTransaction& t) { t.m_nCommand = 11; });
    b.list.DeliverAll();
    EXPECT_EQ(plain->CallCount(), 2u);
    EXPECT_EQ(plain->Lookups(), lookups);
}

TEST(CallbackDelivery, ASinkMayCallBackIntoItsListDuringACompletion) {
    auto sink = hv::com::MakeObject<TestSink>();
    Registered r(CTX_RestartDevice, sink.Get());
    auto other = hv::com::MakeObject<TestSink>();
    std::atomic<LONG> dropResult{1}, addResult{1};
    sink->OnCall([&](const SinkCall&) {
        // New requests, a registration and the sink's own drop, all from inside the call.
        std::shared_ptr<CTransaction> t;
        DWORD connection = 0, id = 0;
        r.list.NewTransaction(CTX_RestartDevice, &t, &connection, &id);
        auto cb = std::make_shared<CCallback>();
        cb->Init(other.Get(), nullptr, CTX_IsDeviceConnected, 2);
        addResult = r.list.Add(cb) ? 0 : 1;
        dropResult = r.list.Remove(r.callback->GetConnection());
    });
    r.Complete([](CTransaction&) {});
    // Bounded: a delivery that held the list's mutex or the callback's lock would hang here.
    auto done = std::async(std::launch::async, [&] { r.list.DeliverAll(); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(dropResult.load(), 0);
    EXPECT_EQ(addResult.load(), 0);
    EXPECT_EQ(r.list.Count(), 1u);
    EXPECT_EQ(r.list.FindContext(CTX_IsDeviceConnected), 0);
}

TEST(CallbackDelivery, ASlowSinkHoldsUpNoRequestOrEvent) {
    auto sink = hv::com::MakeObject<TestSink>();
    Registered r(CTX_CommEvent, sink.Get());
    HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    sink->OnCall([&](const SinkCall&) {
        SetEvent(entered);
        WaitForSingleObject(release, 60000);
    });
    Variant first = TextArray({"a"});
    VARIANT raw;
    VariantInit(&raw);
    first.Detach(&raw);
    ASSERT_TRUE(r.callback->PostCommEvent(1, raw, TRUE));
    auto delivering = std::async(std::launch::async, [&] { r.list.DeliverAll(); });
    ASSERT_EQ(WaitForSingleObject(entered, 30000), WAIT_OBJECT_0);

    // While the sink sits in its call, the poll thread's next event and a client's requests
    // go through.
    auto others = std::async(std::launch::async, [&] {
        Variant next = TextArray({"b"});
        VARIANT v;
        VariantInit(&v);
        next.Detach(&v);
        const bool posted = r.callback->PostCommEvent(1, v, TRUE);
        std::shared_ptr<CTransaction> t;
        DWORD connection = 0, id = 0;
        const LONG made = r.list.NewTransaction(CTX_CommEvent, &t, &connection, &id);
        const LONG removed = r.list.RemoveTransaction(connection, id);
        return posted && made == 0 && removed == 0;
    });
    ASSERT_EQ(others.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(others.get());
    SetEvent(release);
    ASSERT_EQ(delivering.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    r.list.DeliverAll();
    ASSERT_EQ(sink->CallCount(), 2u);
    EXPECT_EQ(sink->Calls()[1].name, "OnCommEvent");
    EXPECT_EQ(Texts(sink->Calls()[1].args[1]), std::vector<std::string>{"b"});
    CloseHandle(release);
    CloseHandle(entered);
}

TEST(CallbackDelivery, EventsWaitingForASlowClientAreBounded) {
    auto sink = hv::com::MakeObject<TestSink>();
    Registered r(CTX_CommEvent, sink.Get());
    for (size_t i = 0; i < CCallback::kMaxPendingEvents; ++i) {
        VARIANT v;
        VariantInit(&v);
        ASSERT_TRUE(r.callback->PostCommEvent(0, v, TRUE));
    }
    Variant more = TextArray({"x"});
    VARIANT v;
    VariantInit(&v);
    more.Detach(&v);
    EXPECT_FALSE(r.callback->PostCommEvent(1, v, TRUE));
    VariantClear(&v);  // refused: still the caller's
    EXPECT_EQ(r.callback->DroppedEvents(), 1u);
    r.list.DeliverAll();
    EXPECT_EQ(sink->CallCount(), CCallback::kMaxPendingEvents);
}

TEST(CallbackLifetime, AWorkerKeepsItsTransactionAfterTheDrop) {
    auto sink = hv::com::MakeObject<TestSink>();
    Registered r(CTX_SendDeviceCommand, sink.Get());
    std::shared_ptr<CTransaction> t;
    DWORD connection = 0, id = 0;
    ASSERT_EQ(r.list.NewTransaction(CTX_SendDeviceCommand, &t, &connection, &id), 0);
    t->BeginWork();
    std::weak_ptr<CTransaction> watch = t;
    // The worker's reference; the client drops the callback while it works.
    std::thread worker([w = std::move(t)] {
        WaitForSingleObject(w->m_hCancelEvent, 60000);
        w->m_commandResults[0] = Variant(LONG(5));  // still its own to write
        w->m_nStatus = 1;
        w->EndWork(false);
    });
    EXPECT_EQ(r.list.Remove(connection), 0);
    worker.join();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(sink->CallCount(), 0u);
    EXPECT_EQ(r.list.Remove(connection), KVR_E_CALLBACK_NOT_FOUND);
    EXPECT_EQ(r.list.RemoveTransaction(connection, id), KVR_E_CALLBACK_NOT_FOUND);
}

TEST(CallbackList, NumbersAreUniqueAndStaleOnesFindNothing) {
    auto sink = hv::com::MakeObject<TestSink>();
    Registered a(CTX_RestartDevice, sink.Get());
    Registered b(CTX_RestartDevice, sink.Get());
    EXPECT_NE(a.callback->GetConnection(), 0u);
    EXPECT_NE(a.callback->GetConnection(), b.callback->GetConnection());
    // Another list's number finds nothing here.
    EXPECT_EQ(a.list.Remove(b.callback->GetConnection()), KVR_E_CALLBACK_NOT_FOUND);
    std::shared_ptr<CTransaction> t1, t2;
    DWORD c = 0, id1 = 0, id2 = 0;
    ASSERT_EQ(a.list.NewTransaction(CTX_RestartDevice, &t1, &c, &id1), 0);
    ASSERT_EQ(a.list.NewTransaction(CTX_RestartDevice, &t2, &c, &id2), 0);
    EXPECT_NE(id1, id2);
    EXPECT_EQ(a.list.RemoveTransaction(c, id1), 0);
    EXPECT_EQ(a.list.RemoveTransaction(c, id1), KVR_E_TRANSACTION_NOT_FOUND);
    EXPECT_EQ(a.list.NewTransaction(CTX_IsDeviceConnected, &t1, &c, &id1),
              KVR_E_CALLBACK_NOT_FOUND);
    EXPECT_EQ(t1, nullptr);
    EXPECT_EQ(a.list.NewTransaction(CTX_RestartDevice, nullptr, &c, &id1), E_INVALIDARG);

    CCallback bad;
    EXPECT_FALSE(bad.Init(sink.Get(), nullptr, 100, 0));
    EXPECT_FALSE(bad.Init(sink.Get(), nullptr, 118, 0));
    EXPECT_FALSE(bad.Init(nullptr, nullptr, 101, 0));
    EXPECT_FALSE(bad.IsRegistered());
}

TEST(CallbackList, WordMapTakesTheLowestFreeKey) {
    CMapPtrToWordHelper map;
    int a = 0, b = 0, c = 0;
    WORD ka = 9, kb = 9, kc = 9;
    ASSERT_TRUE(map.Add(&a, &ka));
    ASSERT_TRUE(map.Add(&b, &kb));
    EXPECT_EQ(ka, 0);
    EXPECT_EQ(kb, 1);
    EXPECT_EQ(map.RemoveKey(0), &a);
    ASSERT_TRUE(map.Add(&c, &kc));
    EXPECT_EQ(kc, 0);
    EXPECT_EQ(map.Lookup(1), &b);
    EXPECT_EQ(map.Lookup(2), nullptr);
}
