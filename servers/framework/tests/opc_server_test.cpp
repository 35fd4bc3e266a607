// The OPC server object in process: groups by name and handle, status, locale and client name,
// connection points, shutdown notification and item properties.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "servers/framework/item_props.h"
#include "servers/framework/tests/opc_fixtures.h"

using namespace opctest;
using hv::ComPtr;

namespace {

struct Group {
    HRESULT hr = E_FAIL;
    OPCHANDLE handle = 0;
    DWORD revised = 0;
    ComPtr<IOPCGroupStateMgt> state;
};

Group AddGroup(IOPCServer* server, LPCWSTR name, DWORD rate = 1000) {
    Group g;
    g.hr = server->AddGroup(name, FALSE, rate, 5, nullptr, nullptr, 1033, &g.handle, &g.revised,
                            IID_IOPCGroupStateMgt, reinterpret_cast<LPUNKNOWN*>(g.state.Put()));
    return g;
}

std::u16string NameOf(IOPCGroupStateMgt* g) {
    LPWSTR name = nullptr;
    EXPECT_EQ(g->GetState(nullptr, nullptr, &name, nullptr, nullptr, nullptr, nullptr, nullptr),
              S_OK);
    std::u16string out = name ? name : u"";
    CoTaskMemFree(name);
    return out;
}

}  // namespace

TEST(OpcServer, GroupNamesHandlesAndRates) {
    OpcTestApp app;
    ComPtr<OPCServer> server = CreateOPCServer();

    Group a = AddGroup(server.Get(), nullptr);
    Group b = AddGroup(server.Get(), u"");
    ASSERT_EQ(a.hr, S_OK);
    ASSERT_EQ(b.hr, S_OK);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "Group_0x%p_1", static_cast<void*>(server.Get()));
    EXPECT_EQ(NameOf(a.state.Get()), hv::ToUtf16(expected));
    std::snprintf(expected, sizeof(expected), "Group_0x%p_2", static_cast<void*>(server.Get()));
    EXPECT_EQ(NameOf(b.state.Get()), hv::ToUtf16(expected));

    EXPECT_EQ(AddGroup(server.Get(), u"AB").hr, S_OK);
    Group c = AddGroup(server.Get(), u"A");
    EXPECT_EQ(c.hr, S_OK);
    Group again = AddGroup(server.Get(), u"A");
    EXPECT_EQ(again.hr, OPC_E_DUPLICATENAME);
    EXPECT_FALSE(again.state);
    EXPECT_EQ(server->GetGroupCount(), 4u);

    Group fast = AddGroup(server.Get(), u"fast", 100);
    EXPECT_EQ(fast.hr, OPC_S_UNSUPPORTEDRATE);
    EXPECT_EQ(fast.revised, 1000u);
    ASSERT_TRUE(fast.state);

    // Handles are small ids, each its own, and the group reports its own.
    EXPECT_NE(a.handle, 0u);
    EXPECT_NE(a.handle, b.handle);
    OPCHANDLE reported = 0;
    EXPECT_EQ(
        c.state->GetState(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &reported),
        S_OK);
    EXPECT_EQ(reported, c.handle);

    // By name: exact and case-sensitive.
    ComPtr<IOPCGroupStateMgt> found;
    EXPECT_EQ(server->GetGroupByName(u"A", IID_IOPCGroupStateMgt,
                                     reinterpret_cast<LPUNKNOWN*>(found.Put())),
              S_OK);
    EXPECT_EQ(found.Get(), c.state.Get());
    ComPtr<IUnknown> none;
    EXPECT_EQ(server->GetGroupByName(u"a", IID_IUnknown, none.Put()), E_INVALIDARG);
    EXPECT_FALSE(none);
    EXPECT_EQ(server->CreateGroupEnumerator(OPC_ENUM_ALL, IID_IUnknown, none.Put()), E_NOTIMPL);
}

TEST(OpcServer, RemoveGroupLeavesAHeldGroupDeadButValid) {
    OpcTestApp app;
    ComPtr<OPCServer> server = CreateOPCServer();
    EXPECT_EQ(server->RemoveGroup(0, FALSE), E_INVALIDARG);
    EXPECT_EQ(server->RemoveGroup(12345, FALSE), E_INVALIDARG);

    for (BOOL force : {FALSE, TRUE}) {
        SCOPED_TRACE(force);
        Group g = AddGroup(server.Get(), u"held");
        ComPtr<IOPCItemMgt> items = g.state.As<IOPCItemMgt>();
        ItemDefs defs;
        defs.Add("1.1.5", 1);
        AddResult r;
        Add(items.Get(), defs, r);
        ASSERT_EQ(r.hr, S_OK);
        CDevDef* dev = ChannelItem(app.Channel(0), "1.1.5");
        ASSERT_NE(dev, nullptr);
        ASSERT_EQ(dev->GetActivationCount(), 1);

        EXPECT_EQ(server->RemoveGroup(g.handle, force), S_OK);
        EXPECT_EQ(server->GetGroupCount(), 0u);
        // Every later call answers E_FAIL, and the object is still whole.
        DWORD rate = 0;
        EXPECT_EQ(
            g.state->GetState(&rate, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            E_FAIL);
        HRESULT* errors = nullptr;
        OPCHANDLE h = r.results[0].hServer;
        EXPECT_EQ(items->RemoveItems(1, &h, &errors), E_FAIL);
        EXPECT_EQ(dev->GetActivationCount(), 1);  // its items are still there
        // The group goes at the client's last release, and its item with it.
        items.Reset();
        g.state.Reset();
        EXPECT_EQ(ChannelItem(app.Channel(0), "1.1.5"), nullptr);
    }
}

TEST(OpcServer, StatusReportsStateCountsAndLastUpdate) {
    OpcTestApp app;
    ComPtr<OPCServer> server = CreateOPCServer();
    EXPECT_EQ(server->GetStatus(nullptr), E_POINTER);

    OPCSERVERSTATUS* s = nullptr;
    ASSERT_EQ(server->GetStatus(&s), S_OK);
    EXPECT_EQ(s->ftLastUpdateTime.dwLowDateTime | s->ftLastUpdateTime.dwHighDateTime, 0u);
    EXPECT_EQ(s->dwGroupCount, 0u);
    EXPECT_EQ(s->dwBandWidth, 0u);
    EXPECT_EQ(hv::FileTimeToU64(s->ftStartTime), hv::FileTimeToU64(app.GetStartTime()));
    EXPECT_GE(hv::FileTimeToU64(s->ftCurrentTime), hv::FileTimeToU64(s->ftStartTime));
    ASSERT_NE(s->szVendorInfo, nullptr);
    CoTaskMemFree(s->szVendorInfo);
    CoTaskMemFree(s);

    const struct {
        LONG appState;
        DWORD reported;
    } kStates[] = {
        {OPC_STATUS_RUNNING, 1},           {OPC_STATUS_FAILED, 2}, {OPC_STATUS_NOCONFIG, 3},
        {OPC_STATUS_SUSPENDED, 4},         {OPC_STATUS_TEST, 5},   {1000, 1},
        {KVR_STATUS_SHUTDOWN_REQUESTED, 1}};
    for (const auto& c : kStates) {
        app.SetServerState(c.appState);
        if (app.GetServerState() != c.appState) continue;  // a state the application refuses
        ASSERT_EQ(server->GetStatus(&s), S_OK);
        EXPECT_EQ(s->dwServerState, c.reported) << c.appState;
        CoTaskMemFree(s->szVendorInfo);
        CoTaskMemFree(s);
    }

    // A pass of a group that found changes sets the last update time.
    ServerAndGroup sg;
    ItemDefs defs;
    defs.Add("1.1.6", 1);
    AddResult r;
    Add(sg.items.Get(), defs, r);
    SetValue(ChannelItem(app.Channel(0), "1.1.6"), 7);
    ASSERT_TRUE(sg.group->UpdatePass());
    ASSERT_EQ(sg.server->GetStatus(&s), S_OK);
    EXPECT_NE(hv::FileTimeToU64(s->ftLastUpdateTime), 0u);
    EXPECT_EQ(s->dwGroupCount, 1u);
    CoTaskMemFree(s->szVendorInfo);
    CoTaskMemFree(s);
}

TEST(OpcServer, LocaleClientNameAndErrorTexts) {
    OpcTestApp app;
    ComPtr<OPCServer> server = CreateOPCServer();
    LCID lcid = 0;
    EXPECT_EQ(server->GetLocaleID(&lcid), S_OK);
    EXPECT_EQ(lcid, 2048u);
    EXPECT_EQ(server->SetLocaleID(2048), E_INVALIDARG);
    EXPECT_EQ(server->SetLocaleID(1033), S_OK);
    EXPECT_EQ(server->GetLocaleID(&lcid), S_OK);
    EXPECT_EQ(lcid, 1033u);
    EXPECT_EQ(server->GetLocaleID(nullptr), E_POINTER);

    DWORD count = 9;
    LCID* ids = nullptr;
    EXPECT_EQ(server->QueryAvailableLocaleIDs(&count, &ids), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_NE(ids, nullptr);
    CoTaskMemFree(ids);
    EXPECT_EQ(server->QueryAvailableLocaleIDs(nullptr, &ids), E_POINTER);

    EXPECT_EQ(server->GetClientName(), "(Unidentified)");
    EXPECT_EQ(server->SetClientName(nullptr), E_POINTER);
    const struct { size_t given, kept; } kNames[] = {{261, 259}, {260, 260}, {5, 5}};
    for (const auto& c : kNames) {
        const std::u16string name(c.given, u'n');
        EXPECT_EQ(server->SetClientName(name.c_str()), S_OK);
        EXPECT_EQ(server->GetClientName().size(), c.kept) << c.given;
    }

    for (HRESULT code : {OPC_E_UNKNOWNITEMID, hr_(0x12345678)}) {
        LPWSTR text = nullptr;
        EXPECT_EQ(server->GetErrorString(code, &text), S_OK);
        ASSERT_NE(text, nullptr);
        EXPECT_GT(std::u16string(text).size(), 0u);
        CoTaskMemFree(text);
    }
}

TEST(OpcServer, ConnectionPointsFindAdviseAndRefuse) {
    OpcTestApp app;
    ComPtr<OPCServer> server = CreateOPCServer();
    ComPtr<IConnectionPoint> cp;
    EXPECT_EQ(server->FindConnectionPoint(IID_IOPCShutdown, cp.Put()), S_OK);
    EXPECT_EQ(server->FindConnectionPoint(IID_IKVRServerEvent, cp.Put()), S_OK);
    EXPECT_EQ(server->FindConnectionPoint(IID_IOPCDataCallback, cp.Put()), hr_(0x80040200));

    ASSERT_EQ(server->FindConnectionPoint(IID_IOPCShutdown, cp.Put()), S_OK);
    auto notShutdown = hv::com::MakeObject<DataSink>();
    DWORD cookie = 7;
    EXPECT_EQ(cp->Advise(notShutdown->Unknown(), &cookie), hr_(0x80040202));
    auto sink = hv::com::MakeObject<ShutdownSink>();
    EXPECT_EQ(cp->Advise(sink->Unknown(), &cookie), S_OK);
    EXPECT_EQ(cookie, 1u);
    EXPECT_EQ(cp->Unadvise(99), hr_(0x80040200));
    EXPECT_EQ(cp->Unadvise(cookie), S_OK);

    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(server->EnumConnectionPoints(points.Put()), S_OK);
    IConnectionPoint* got[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(points->Next(3, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    for (ULONG i = 0; i < fetched; ++i) got[i]->Release();
}

// Every client is told, also when one fails and one calls back into its server from inside
// the notice; the groups stop afterwards.
TEST(OpcServer, ShutdownTellsEveryClientOutsideTheLocks) {
    OpcTestApp app;
    app.SetShutdownReason("Maintenance");
    ServerAndGroup first, second;
    auto failing = hv::com::MakeObject<ShutdownSink>();
    failing->fail = E_FAIL;
    auto callingBack = hv::com::MakeObject<ShutdownSink>();
    OPCServer* secondServer = second.server.Get();
    HRESULT inside = E_FAIL;
    callingBack->onRequest = [&] {
        OPCSERVERSTATUS* s = nullptr;
        inside = secondServer->GetStatus(&s);
        if (s) {
            CoTaskMemFree(s->szVendorInfo);
            CoTaskMemFree(s);
        }
    };
    auto plain = hv::com::MakeObject<ShutdownSink>();
    ASSERT_NE(Advise(first.server->GetUnknown(), IID_IOPCShutdown, failing->Unknown()), 0u);
    ASSERT_NE(Advise(first.server->GetUnknown(), IID_IOPCShutdown, plain->Unknown()), 0u);
    ASSERT_NE(Advise(second.server->GetUnknown(), IID_IOPCShutdown, callingBack->Unknown()), 0u);

    OPCServerBase::NotifyShutdownAll();

    EXPECT_EQ(failing->Reasons(), std::vector<std::u16string>{u"Maintenance"});
    EXPECT_EQ(plain->Reasons(), std::vector<std::u16string>{u"Maintenance"});
    EXPECT_EQ(callingBack->Reasons(), std::vector<std::u16string>{u"Maintenance"});
    EXPECT_EQ(inside, S_OK);
    ComPtr<IOPCGroupStateMgt> state = first.As<IOPCGroupStateMgt>();
    DWORD rate = 0;
    EXPECT_EQ(state->GetState(&rate, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              E_FAIL);
    EXPECT_FALSE(first.group->IsRunning());
}

// A client whose sink never answers holds up no other: the others are told meanwhile.
TEST(OpcServer, ShutdownTellsClientsSideBySide) {
    OpcTestApp app;
    ServerAndGroup silent, waiting;  // in this order: the silent one would be told first
    std::mutex mu;
    std::condition_variable cv;
    bool release = false;
    auto hanging = hv::com::MakeObject<ShutdownSink>();
    hanging->onRequest = [&] {
        std::unique_lock lock(mu);
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
    };
    auto told = hv::com::MakeObject<ShutdownSink>();
    ASSERT_NE(Advise(silent.server->GetUnknown(), IID_IOPCShutdown, hanging->Unknown()), 0u);
    ASSERT_NE(Advise(waiting.server->GetUnknown(), IID_IOPCShutdown, told->Unknown()), 0u);

    std::thread notify([] { OPCServerBase::NotifyShutdownAll(); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (told->Reasons().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(told->Reasons().size(), 1u);
    EXPECT_TRUE(hanging->Reasons().empty());
    {
        std::lock_guard lock(mu);
        release = true;
    }
    cv.notify_all();
    notify.join();
    EXPECT_EQ(hanging->Reasons().size(), 1u);
    EXPECT_FALSE(silent.group->IsRunning());
    EXPECT_FALSE(waiting.group->IsRunning());
}

TEST(OpcItemProperties, AnswersFromTheChannelItem) {
    OpcTestApp app;
    ServerAndGroup sg;
    ItemDefs defs;
    defs.Add("1.1.5.i2", 1);
    AddResult r;
    Add(sg.items.Get(), defs, r);
    ASSERT_EQ(r.hr, S_OK);
    SetValue(ChannelItem(app.Channel(0), "1.1.5.i2"), 42);

    for (const char16_t* given : {u"1.1.5.i2", u"1.1.5.I2"}) {
        std::u16string id = given;
        DWORD count = 0;
        DWORD* ids = nullptr;
        LPWSTR* texts = nullptr;
        VARTYPE* types = nullptr;
        ASSERT_EQ(sg.server->QueryAvailableProperties(W(id), &count, &ids, &texts, &types), S_OK);
        ASSERT_EQ(count, 6u);
        const DWORD kIds[] = {1, 2, 3, 4, 5, 101};
        const char16_t* kTexts[] = {
            u"Item Canonical DataType", u"Item Value",         u"Item Quality",
            u"Item Timestamp",          u"Item Access Rights", u"Item Description"};
        const VARTYPE kTypes[] = {VT_I2, VT_I2, VT_I2, VT_DATE, VT_I4, VT_BSTR};
        for (DWORD i = 0; i < count; ++i) {
            EXPECT_EQ(ids[i], kIds[i]);
            EXPECT_EQ(std::u16string(texts[i]), kTexts[i]);
            EXPECT_EQ(types[i], kTypes[i]);
            CoTaskMemFree(texts[i]);
        }
        CoTaskMemFree(ids);
        CoTaskMemFree(texts);
        CoTaskMemFree(types);
    }

    std::u16string id = u"1.1.5.i2";
    DWORD wanted[] = {1, 2, 3, 5, 7, 101, 4};
    VARIANT* values = nullptr;
    HRESULT* errors = nullptr;
    ASSERT_EQ(sg.server->GetItemProperties(W(id), 7, wanted, &values, &errors), S_OK);
    EXPECT_EQ(values[0].vt, VT_I2);
    EXPECT_EQ(values[0].iVal, VT_I2);
    EXPECT_EQ(values[1].vt, VT_I2);
    EXPECT_EQ(values[1].iVal, 42);
    EXPECT_EQ(values[2].iVal, OPC_QUALITY_GOOD);
    EXPECT_EQ(values[3].vt, VT_I4);
    EXPECT_EQ(values[3].lVal, 3);
    EXPECT_EQ(values[4].vt, VT_EMPTY);
    EXPECT_EQ(errors[4], S_OK);
    EXPECT_EQ(values[5].vt, VT_BSTR);
    EXPECT_EQ(SysStringLen(values[5].bstrVal), 0u);
    EXPECT_EQ(values[6].vt, VT_DATE);
    EXPECT_GT(values[6].date, 40000.0);  // a date of this century
    for (int i = 0; i < 7; ++i) VariantClear(&values[i]);
    CoTaskMemFree(values);
    CoTaskMemFree(errors);

    // An id no group has added is not known here, though the channel would decode it.
    std::u16string unknown = u"1.1.9";
    DWORD count = 0;
    DWORD* ids = nullptr;
    LPWSTR* texts = nullptr;
    VARTYPE* types = nullptr;
    EXPECT_EQ(sg.server->QueryAvailableProperties(W(unknown), &count, &ids, &texts, &types),
              OPC_E_UNKNOWNITEMID);
    EXPECT_EQ(ids, nullptr);
    EXPECT_EQ(sg.server->QueryAvailableProperties(W(unknown), nullptr, &ids, &texts, &types),
              E_POINTER);
    EXPECT_EQ(sg.server->GetItemProperties(W(unknown), 1, wanted, &values, &errors),
              OPC_E_UNKNOWNITEMID);
    CoTaskMemFree(values);
    CoTaskMemFree(errors);
    LPWSTR* newIds = nullptr;
    EXPECT_EQ(sg.server->LookupItemIDs(W(id), 1, wanted, &newIds, &errors), E_NOTIMPL);
}
