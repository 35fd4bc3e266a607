// The OPC group in process: item management on shared channel items, the enumerator, the
// change walk and its delivery to DA 2.0 and DA 1.0 sinks, group state.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <utility>

#include "servers/framework/tests/opc_fixtures.h"
#include "testing/root.h"

using namespace opctest;
using hv::ComPtr;

namespace {

std::vector<OPCHANDLE> ServerHandles(const AddResult& r, DWORD n) {
    std::vector<OPCHANDLE> h;
    for (DWORD i = 0; i < n; ++i) h.push_back(r.results[i].hServer);
    return h;
}

}  // namespace

TEST(OpcItems, AddItemsAnswersEachItem) {
    OpcTestApp app;
    ServerAndGroup sg;
    ItemDefs defs;
    defs.Add("1.1.5", 10);            // a read-write VT_I4
    defs.Add("1.1.6.RO", 11);         // upper case, read-only
    defs.Add("9.1.5", 12);            // no channel 9
    defs.Add("1.1.100", 13);          // the channel refuses the register
    defs.Add("1.1.7", 14, VT_R8);     // requested type other than the canonical one
    defs.Add("1.1.8.r4", 15, VT_R4);  // requested type is the canonical one
    AddResult r;
    Add(sg.items.Get(), defs, r);
    ASSERT_EQ(r.hr, S_FALSE);
    const HRESULT kErrors[] = {S_OK,          S_OK, OPC_E_UNKNOWNITEMID, OPC_E_INVALIDITEMID,
                               OPC_E_BADTYPE, S_OK};
    const DWORD kRights[] = {3, 1, 0, 0, 0, 3};
    const VARTYPE kTypes[] = {VT_I4, VT_I4, VT_EMPTY, VT_EMPTY, VT_EMPTY, VT_R4};
    for (DWORD i = 0; i < defs.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.errors[i], kErrors[i]);
        EXPECT_EQ(r.results[i].dwAccessRights, kRights[i]);
        EXPECT_EQ(r.results[i].vtCanonicalDataType, kTypes[i]);
        EXPECT_EQ(r.results[i].hServer != 0, kErrors[i] == S_OK);
        EXPECT_EQ(r.results[i].pBlob, nullptr);
    }
    EXPECT_NE(r.results[0].hServer, r.results[1].hServer);
    // The channel knows the ids in lower case.
    EXPECT_NE(ChannelItem(app.Channel(0), "1.1.6.ro"), nullptr);
    EXPECT_EQ(app.Channel(0)->GetItemCount(), 3u);

    // Validation answers the same without making anything.
    ItemDefs more;
    more.Add("1.1.20", 1);
    more.Add("1.1.7", 2, VT_R8);
    OPCITEMRESULT* vr = nullptr;
    HRESULT* ve = nullptr;
    ASSERT_EQ(sg.items->ValidateItems(2, more.Data(), FALSE, &vr, &ve), S_FALSE);
    EXPECT_EQ(ve[0], S_OK);
    EXPECT_EQ(ve[1], OPC_E_BADTYPE);
    const OPCITEMRESULT zero{};
    EXPECT_EQ(std::memcmp(&vr[0], &zero, sizeof(zero)), 0);
    EXPECT_EQ(ChannelItem(app.Channel(0), "1.1.20"), nullptr);
    CoTaskMemFree(vr);
    CoTaskMemFree(ve);

    OPCITEMRESULT* none = nullptr;
    HRESULT* noErrors = reinterpret_cast<HRESULT*>(1);
    EXPECT_EQ(sg.items->AddItems(1, nullptr, &none, &noErrors), E_POINTER);
    EXPECT_EQ(noErrors, nullptr);
}

TEST(OpcItems, OneChannelItemBehindEveryOpcItemOfTheId) {
    fwcore::TestDevice device;
    OpcTestApp app(&device);
    ServerAndGroup a(FALSE, u"A"), b(FALSE, u"B");
    ItemDefs defs;
    defs.Add("1.1.5", 1);
    defs.Add("1.1.5", 2);
    AddResult ra, rb;
    Add(a.items.Get(), defs, ra);
    Add(b.items.Get(), defs, rb);
    ASSERT_EQ(ra.hr, S_OK);
    ASSERT_EQ(rb.hr, S_OK);
    EXPECT_NE(ra.results[0].hServer, ra.results[1].hServer);
    EXPECT_EQ(app.Channel(0)->GetItemCount(), 1u);
    CDevDef* dev = ChannelItem(app.Channel(0), "1.1.5");
    EXPECT_EQ(dev->GetActivationCount(), 4);

    // Removing from one group leaves the other updating from the poll.
    std::vector<OPCHANDLE> h = ServerHandles(ra, 2);
    HRESULT* errors = nullptr;
    ASSERT_EQ(a.items->RemoveItems(2, h.data(), &errors), S_OK);
    CoTaskMemFree(errors);
    EXPECT_FALSE(a.group->UpdatePass());  // its removed items go with this pass
    EXPECT_EQ(dev->GetActivationCount(), 2);
    auto sink = hv::com::MakeObject<DataSink>();
    ASSERT_NE(Advise(b.items.Get(), IID_IOPCDataCallback, sink->Unknown()), 0u);
    device.SetGeneration(1);
    ASSERT_TRUE(fwcore::WaitUntil([&] {
        b.group->UpdatePass();
        return sink->LastChange().ValueOf(2) == 51;
    }));

    // The last OPC item lets the channel forget the id.
    h = ServerHandles(rb, 2);
    ASSERT_EQ(b.items->RemoveItems(2, h.data(), &errors), S_OK);
    CoTaskMemFree(errors);
    b.group->UpdatePass();
    EXPECT_TRUE(fwcore::WaitUntil([&] { return app.Channel(0)->GetItemCount() == 0; }));
}

TEST(OpcItems, RemoveActivateRetypeAndEnumerate) {
    OpcTestApp app;
    ServerAndGroup sg;
    ItemDefs defs;
    defs.Add("1.1.5", 1);
    defs.Add("1.1.6", 2);
    defs.Add("1.1.7.I2", 3);
    AddResult r;
    Add(sg.items.Get(), defs, r);
    ASSERT_EQ(r.hr, S_OK);
    CDevDef* dev = ChannelItem(app.Channel(0), "1.1.5");
    SetValue(dev, 5);

    OPCHANDLE mixed[] = {r.results[0].hServer, 0xDEAD};
    HRESULT* errors = nullptr;
    ASSERT_EQ(sg.items->SetActiveState(2, mixed, FALSE, &errors), S_FALSE);
    EXPECT_EQ(errors[0], S_OK);
    EXPECT_EQ(errors[1], OPC_E_INVALIDHANDLE);
    CoTaskMemFree(errors);
    EXPECT_EQ(dev->GetActivationCount(), 0);

    OPCHANDLE clients[] = {100, 200};
    ASSERT_EQ(sg.items->SetClientHandles(2, mixed, clients, &errors), S_FALSE);
    CoTaskMemFree(errors);
    VARTYPE types[] = {VT_EMPTY, VT_I2};
    ASSERT_EQ(sg.items->SetDatatypes(2, mixed, types, &errors), S_FALSE);
    CoTaskMemFree(errors);

    ComPtr<IEnumOPCItemAttributes> e;
    ASSERT_EQ(sg.items->CreateEnumerator(IID_IEnumOPCItemAttributes,
                                         reinterpret_cast<LPUNKNOWN*>(e.Put())),
              S_OK);
    // The enumerator keeps its group: the client may let go of it first.
    ComPtr<IOPCItemMgt> items = std::move(sg.items);
    ASSERT_EQ(sg.server->RemoveGroup(sg.hGroup, FALSE), S_OK);
    items.Reset();

    OPCITEMATTRIBUTES* attrs = nullptr;
    ULONG fetched = 0;
    ASSERT_EQ(e->Next(2, &attrs, &fetched), S_OK);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(std::u16string(attrs[0].szItemID), u"1.1.5");
    EXPECT_EQ(std::u16string(attrs[0].szAccessPath), u"");
    EXPECT_FALSE(attrs[0].bActive);
    EXPECT_EQ(attrs[0].hClient, 100u);
    EXPECT_EQ(attrs[0].vtRequestedDataType, VT_R8);  // VT_EMPTY asks for VT_R8
    EXPECT_EQ(attrs[0].vtCanonicalDataType, VT_I4);
    EXPECT_TRUE(attrs[1].bActive);
    ClearItemAttributes(attrs, fetched);
    CoTaskMemFree(attrs);

    ComPtr<IEnumOPCItemAttributes> clone;
    ASSERT_EQ(e->Clone(clone.Put()), S_OK);
    ASSERT_EQ(clone->Next(5, &attrs, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(std::u16string(attrs[0].szItemID), u"1.1.7.i2");
    ClearItemAttributes(attrs, fetched);
    CoTaskMemFree(attrs);
    EXPECT_EQ(e->Skip(2), S_FALSE);
    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Skip(3), S_OK);
    EXPECT_EQ(e->Next(1, nullptr, &fetched), E_INVALIDARG);
}

// The handle map of a group's items (and a channel's): handles that wrapped go in their
// places, removed ones are neither found nor walked, a handle given up may come back and one
// put again holds the new object.
TEST(OpcItems, ItemMapKeepsHandleOrderOverWrapsAndHoles) {
    COPCItemMap map;
    std::map<OPCHANDLE, COPCItem*> want;
    auto add = [&](OPCHANDLE h) {
        COPCItemPtr item(new COPCItem);
        want[h] = item.get();
        map.emplace(h, std::move(item));
    };
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(map.size(), want.size());
        auto w = want.begin();
        for (auto& [h, item] : map) {
            ASSERT_NE(w, want.end());
            EXPECT_EQ(h, w->first);
            EXPECT_EQ(item.get(), w->second);
            ++w;
        }
        EXPECT_EQ(w, want.end());
        for (OPCHANDLE h : {1u, 2u, 3u, 7u, 0xFFFFFFFEu, 0xFFFFFFFFu})
            EXPECT_EQ(map.count(h), want.count(h)) << h;
    };
    map.Reserve(4);
    for (OPCHANDLE h : {0xFFFFFFFEu, 0xFFFFFFFFu, 2u, 7u, 1u}) add(h);
    check("added across the wrap");
    for (OPCHANDLE h : {2u, 0xFFFFFFFEu}) {
        map.erase(map.find(h));
        want.erase(h);
    }
    EXPECT_EQ(map.find(2), map.end());
    EXPECT_EQ(map.upper_bound(1)->first, 7u);  // over the hole
    check("removed, holes kept");
    add(2);
    check("a handle given up comes back");
    add(1);
    check("a handle put again holds the new one");
    map.erase(map.find(7));
    want.erase(7);
    map.Compact();
    add(3);
    check("compacted");
    // Removals that come to outnumber the items compact the array as they go.
    for (OPCHANDLE h = 100; h < 140; ++h) add(h);
    for (OPCHANDLE h = 100; h < 140; ++h)
        if (h % 4 != 0) {
            map.erase(map.find(h));
            want.erase(h);
        }
    check("many removed");
    COPCItemMap other;
    other.swap(map);
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(other.size(), want.size());
}

TEST(OpcGroupUpdates, FirstReportWaitsForEveryItemThenOnlyChanges) {
    OpcTestApp app;
    ServerAndGroup sg;
    auto sink = hv::com::MakeObject<DataSink>();
    ASSERT_NE(Advise(sg.items.Get(), IID_IOPCDataCallback, sink->Unknown()), 0u);
    ItemDefs defs;
    defs.Add("1.1.1", 1);
    defs.Add("1.1.2", 2);
    defs.Add("1.1.3", 3);
    AddResult r;
    Add(sg.items.Get(), defs, r);
    CDevDef* dev[3];
    for (int i = 0; i < 3; ++i)
        dev[i] = ChannelItem(app.Channel(0), ("1.1." + std::to_string(i + 1)).c_str());

    EXPECT_FALSE(sg.group->UpdatePass());  // nothing read yet
    SetValue(dev[0], 10);
    SetValue(dev[1], 20);
    EXPECT_FALSE(sg.group->UpdatePass());
    EXPECT_EQ(sink->ChangeCount(), 0u);
    SetValue(dev[2], 30);
    ASSERT_TRUE(sg.group->UpdatePass());
    DataCall c = sink->LastChange();
    EXPECT_EQ(c.handles.size(), 3u);
    EXPECT_EQ(c.hGroup, 77u);
    EXPECT_EQ(c.transactionId, 0u);
    EXPECT_EQ(c.masterQuality, S_OK);
    EXPECT_EQ(c.ValueOf(3), 30);

    EXPECT_FALSE(sg.group->UpdatePass());  // nothing changed, nothing sent
    SetValue(dev[1], 21);
    ASSERT_TRUE(sg.group->UpdatePass());
    c = sink->LastChange();
    ASSERT_EQ(c.handles.size(), 1u);
    EXPECT_EQ(c.ValueOf(2), 21);

    // An item whose channel item falls back to "not read" does not stop the walk: the item
    // after it is still sent.
    SetValue(dev[0], 10, OPC_QUALITY_BAD);
    SetValue(dev[2], 33);
    ASSERT_TRUE(sg.group->UpdatePass());
    c = sink->LastChange();
    ASSERT_EQ(c.handles.size(), 1u);
    EXPECT_EQ(c.ValueOf(3), 33);
    EXPECT_EQ(sink->ChangeCount(), 3u);
}

// One report of several changes: at each place of the arrays the client gets one item's
// handle, value, quality, time and error together.
TEST(OpcGroupUpdates, EachItemOfAReportCarriesItsOwnValueQualityAndTime) {
    OpcTestApp app;
    ServerAndGroup sg;
    auto sink = hv::com::MakeObject<DataSink>();
    ASSERT_NE(Advise(sg.items.Get(), IID_IOPCDataCallback, sink->Unknown()), 0u);
    constexpr int kItems = 5;
    ItemDefs defs;
    for (int i = 1; i <= kItems; ++i) defs.Add(("1.1." + std::to_string(i)).c_str(), 10 + i);
    AddResult r;
    Add(sg.items.Get(), defs, r);
    ASSERT_EQ(r.hr, S_OK);
    const auto set = [&](int i, LONG value, WORD quality) {
        CDevDef* dev = ChannelItem(app.Channel(0), ("1.1." + std::to_string(i)).c_str());
        ASSERT_TRUE(dev);
        CItemValue rec;
        rec.wQuality = quality;
        rec.vValue.vt = VT_I4;
        rec.vValue.lVal = value;
        rec.ftTime = {DWORD(1000 + i), DWORD(i)};
        ASSERT_EQ(dev->UpdateValue(&rec, FALSE, nullptr, 0, FALSE), S_OK);
    };
    for (int i = 1; i <= kItems; ++i) set(i, 100 * i, OPC_QUALITY_GOOD);
    ASSERT_TRUE(sg.group->UpdatePass());
    // A value of uncertain quality is not taken: the item keeps its last one.
    const auto uncertain = [](int i) { return i % 2 == 0; };
    for (int i = 1; i <= kItems; ++i)
        set(i, 100 * i + 1, uncertain(i) ? OPC_QUALITY_UNCERTAIN : OPC_QUALITY_GOOD);
    ASSERT_TRUE(sg.group->UpdatePass());
    const DataCall c = sink->LastChange();
    ASSERT_EQ(c.handles.size(), size_t(kItems));
    EXPECT_EQ(c.masterQuality, S_FALSE);
    EXPECT_EQ(c.masterError, S_OK);
    for (size_t k = 0; k < c.handles.size(); ++k) {
        const int i = int(c.handles[k]) - 10;
        ASSERT_GE(i, 1);
        ASSERT_LE(i, kItems);
        EXPECT_EQ(c.values[k], uncertain(i) ? 100 * i : 100 * i + 1) << "item " << i;
        EXPECT_EQ(c.qualities[k], uncertain(i) ? OPC_QUALITY_UNCERTAIN : OPC_QUALITY_GOOD)
            << "item " << i;
        EXPECT_EQ(c.times[k].dwLowDateTime, DWORD(1000 + i)) << "item " << i;
        EXPECT_EQ(c.times[k].dwHighDateTime, DWORD(i)) << "item " << i;
        EXPECT_EQ(c.errors[k], S_OK) << "item " << i;
    }
}

// Numbers and strings side by side over several passes: each report holds the values of its own
// pass (a string kept from an earlier pass, or one freed twice, shows here or to the leak
// check).
TEST(OpcGroupUpdates, StringsAndNumbersReachTheClientAsTheyAreEachPass) {
    OpcTestApp app;
    ServerAndGroup sg;
    auto sink = hv::com::MakeObject<DataSink>();
    ASSERT_NE(Advise(sg.items.Get(), IID_IOPCDataCallback, sink->Unknown()), 0u);
    ItemDefs defs;
    defs.Add("1.1.1", 1);
    defs.Add("1.1.2.bstr", 2);
    defs.Add("1.1.3.bstr", 3);
    AddResult r;
    Add(sg.items.Get(), defs, r);
    ASSERT_EQ(r.hr, S_OK);
    CDevDef* number = ChannelItem(app.Channel(0), "1.1.1");
    CDevDef* texts[] = {ChannelItem(app.Channel(0), "1.1.2.bstr"),
                        ChannelItem(app.Channel(0), "1.1.3.bstr")};
    ASSERT_TRUE(number && texts[0] && texts[1]);
    for (LONG pass = 1; pass <= 4; ++pass) {
        // Each changes twice before the pass: the pass carries each once, with its last value.
        SetValue(number, -pass);
        SetValue(number, 10 * pass);
        for (LONG t = 0; t < 2; ++t)
            for (const LONG value : {-100 * pass - t, 100 * pass + t}) {
                CItemValue rec;
                rec.wQuality = OPC_QUALITY_GOOD;
                rec.vValue.vt = VT_BSTR;
                rec.vValue.bstrVal = SysAllocString(hv::ToUtf16(std::to_string(value)).c_str());
                ASSERT_EQ(texts[t]->UpdateValue(&rec, FALSE, nullptr, 0, FALSE), S_OK);
            }
        ASSERT_TRUE(sg.group->UpdatePass()) << "pass " << pass;
        const DataCall c = sink->LastChange();
        ASSERT_EQ(c.handles.size(), 3u) << "pass " << pass;
        const struct {
            OPCHANDLE h;
            VARTYPE vt;
            LONG value;
        } want[] = {{1, VT_I4, 10 * pass}, {2, VT_BSTR, 100 * pass}, {3, VT_BSTR, 100 * pass + 1}};
        for (const auto& w : want) {
            size_t k = 0;
            while (k < c.handles.size() && c.handles[k] != w.h) ++k;
            ASSERT_LT(k, c.handles.size()) << "item " << w.h;
            EXPECT_EQ(c.types[k], w.vt) << "item " << w.h << " pass " << pass;
            EXPECT_EQ(c.values[k], w.value) << "item " << w.h << " pass " << pass;
            EXPECT_EQ(c.errors[k], S_OK) << "item " << w.h << " pass " << pass;
        }
    }
}

// Channel items that another group's items made and the poll has not read yet: the new
// group's first report waits for their values as it does for channel items of its own.
TEST(OpcGroupUpdates, FirstReportWaitsForChannelItemsOfAnotherGroupNotReadYet) {
    OpcTestApp app;
    ServerAndGroup other(FALSE, u"O"), sg;
    ItemDefs defs;
    defs.Add("1.1.1", 1);
    defs.Add("1.1.2", 2);
    AddResult first, r;
    Add(other.items.Get(), defs, first);
    auto sink = hv::com::MakeObject<DataSink>();
    ASSERT_NE(Advise(sg.items.Get(), IID_IOPCDataCallback, sink->Unknown()), 0u);
    Add(sg.items.Get(), defs, r);
    ASSERT_EQ(r.hr, S_OK);

    EXPECT_FALSE(sg.group->UpdatePass());
    EXPECT_EQ(sink->ChangeCount(), 0u);
    SetValue(ChannelItem(app.Channel(0), "1.1.1"), 10);
    EXPECT_FALSE(sg.group->UpdatePass());
    SetValue(ChannelItem(app.Channel(0), "1.1.2"), 20);
    ASSERT_TRUE(sg.group->UpdatePass());
    const DataCall c = sink->LastChange();
    ASSERT_EQ(c.handles.size(), 2u);
    EXPECT_EQ(c.masterQuality, S_OK);
    EXPECT_EQ(c.ValueOf(1), 10);
    EXPECT_EQ(c.ValueOf(2), 20);
}

// An active group's own data thread sends the first report when the last of its items has its
// value, not at the next tick of its update rate (here ten minutes, far beyond the wait).
TEST(OpcGroupUpdates, FirstReportGoesOutWhenTheValuesCome) {
    OpcTestApp app;
    ServerAndGroup sg(TRUE, u"F", 77, 600000);
    auto sink = hv::com::MakeObject<DataSink>();
    ASSERT_NE(Advise(sg.items.Get(), IID_IOPCDataCallback, sink->Unknown()), 0u);
    ItemDefs defs;
    defs.Add("1.1.1", 1);
    defs.Add("1.1.2", 2);
    AddResult r;
    Add(sg.items.Get(), defs, r);
    ASSERT_EQ(r.hr, S_OK);
    SetValue(ChannelItem(app.Channel(0), "1.1.1"), 10);
    SetValue(ChannelItem(app.Channel(0), "1.1.2"), 20);
    ASSERT_TRUE(fwcore::WaitUntil([&] { return sink->ChangeCount() > 0; }, 30000));
    const DataCall c = sink->LastChange();
    ASSERT_EQ(c.handles.size(), 2u);
    EXPECT_EQ(c.ValueOf(1), 10);
    EXPECT_EQ(c.ValueOf(2), 20);
}

// The first report waits for a bounded time: an item that is never read goes out as "waiting
// for initial data" and is sent again when its value comes.
TEST(OpcGroupUpdates, AnItemNeverReadDoesNotKeepTheGroupSilent) {
    OpcTestApp app;
    ServerAndGroup early(FALSE, u"E");  // its item is read before the other group comes
    ItemDefs first;
    first.Add("1.1.1", 1);
    AddResult er;
    Add(early.items.Get(), first, er);
    SetValue(ChannelItem(app.Channel(0), "1.1.1"), 10);

    ServerAndGroup late(FALSE, u"L");
    auto lateSink = hv::com::MakeObject<DataSink>();
    ASSERT_NE(Advise(late.items.Get(), IID_IOPCDataCallback, lateSink->Unknown()), 0u);
    ItemDefs more;
    more.Add("1.1.1", 1);
    more.Add("1.1.7", 7);  // active, and nothing ever reads it
    AddResult lr;
    Add(late.items.Get(), more, lr);
    ASSERT_EQ(lr.hr, S_OK);
    const DWORD start = GetTickCount();
    EXPECT_FALSE(late.group->UpdatePass());
    ASSERT_TRUE(fwcore::WaitUntil([&] { return late.group->UpdatePass(); },
                                  OPCGroupBase::kFirstReportWait + 30000));
    EXPECT_GE(GetTickCount() - start, OPCGroupBase::kFirstReportWait - 100);
    DataCall c = lateSink->LastChange();
    ASSERT_EQ(c.handles, (std::vector<OPCHANDLE>{1, 7}));
    EXPECT_EQ(c.qualities,
              (std::vector<WORD>{OPC_QUALITY_GOOD, OPC_QUALITY_WAITING_FOR_INITIAL_DATA}));
    EXPECT_EQ(c.masterQuality, S_FALSE);

    SetValue(ChannelItem(app.Channel(0), "1.1.7"), 70);
    ASSERT_TRUE(late.group->UpdatePass());
    c = lateSink->LastChange();
    ASSERT_EQ(c.handles, std::vector<OPCHANDLE>{7});
    EXPECT_EQ(c.ValueOf(7), 70);
    EXPECT_EQ(c.qualities[0], OPC_QUALITY_GOOD);
}

// A pass looks only at items whose channel items changed: an item activated again in one
// group, on a channel item that another group keeps unchanged, still takes its state over.
TEST(OpcGroupUpdates, AnItemActivatedAgainTakesOverTheUnchangedLiveState) {
    OpcTestApp app;
    ServerAndGroup a(FALSE, u"A"), b(FALSE, u"B");
    auto sink = hv::com::MakeObject<DataSink>();
    ASSERT_NE(Advise(a.items.Get(), IID_IOPCDataCallback, sink->Unknown()), 0u);
    ItemDefs defs;
    defs.Add("1.1.1", 1);
    defs.Add("1.1.2", 2);
    AddResult ra, rb;
    Add(a.items.Get(), defs, ra);
    Add(b.items.Get(), defs, rb);
    SetValue(ChannelItem(app.Channel(0), "1.1.1"), 10);
    SetValue(ChannelItem(app.Channel(0), "1.1.2"), 20);
    ASSERT_TRUE(a.group->UpdatePass());

    OPCHANDLE h = ra.results[0].hServer;
    HRESULT* errors = nullptr;
    ASSERT_EQ(a.items->SetActiveState(1, &h, FALSE, &errors), S_OK);
    CoTaskMemFree(errors);
    a.group->UpdatePass();
    EXPECT_EQ(sink->ChangeCount(), 1u);
    ASSERT_EQ(a.items->SetActiveState(1, &h, TRUE, &errors), S_OK);
    CoTaskMemFree(errors);
    ASSERT_TRUE(a.group->UpdatePass());
    const DataCall c = sink->LastChange();
    ASSERT_EQ(c.handles, std::vector<OPCHANDLE>{1});
    EXPECT_EQ(c.ValueOf(1), 10);
    EXPECT_EQ(c.qualities[0], OPC_QUALITY_GOOD);
    EXPECT_FALSE(a.group->UpdatePass());
}

// Removed items go at once, also in a group whose passes do not run: the channel forgets the
// id and its properties are no longer answered.
TEST(OpcItems, RemovedItemsOfAnInactiveGroupAreFreedAtOnce) {
    OpcTestApp app;
    ServerAndGroup sg;
    ItemDefs defs;
    defs.Add("1.1.5", 1);
    AddResult r;
    Add(sg.items.Get(), defs, r);
    ASSERT_EQ(r.hr, S_OK);
    ASSERT_EQ(app.Channel(0)->GetItemCount(), 1u);
    OPCHANDLE h = r.results[0].hServer;
    HRESULT* errors = nullptr;
    ASSERT_EQ(sg.items->RemoveItems(1, &h, &errors), S_OK);
    CoTaskMemFree(errors);
    EXPECT_EQ(app.Channel(0)->GetItemCount(), 0u);
    std::u16string id = u"1.1.5";
    DWORD wanted[] = {OPC_PROP_VALUE};
    VARIANT* values = nullptr;
    EXPECT_EQ(sg.server->GetItemProperties(W(id), 1, wanted, &values, &errors),
              OPC_E_UNKNOWNITEMID);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(errors, nullptr);
}

// A client that removes the items of a pass from inside its OnDataChange: the pass still
// streams them whole to the DA 1.0 sink after it, and they go (the channel forgets them) once
// the pass is over; later passes carry nothing of them.
TEST(OpcGroupUpdates, ItemsRemovedDuringAPassGoWhenItEnds) {
    OpcTestApp app;
    ServerAndGroup sg;
    auto sink = hv::com::MakeObject<DataSink>();
    ASSERT_NE(Advise(sg.items.Get(), IID_IOPCDataCallback, sink->Unknown()), 0u);
    auto stream = hv::com::MakeObject<StreamSink>();
    ComPtr<IDataObject> data = sg.As<IDataObject>();
    FORMATETC f{static_cast<CLIPFORMAT>(OpcStreamFormatData()), nullptr, DVASPECT_CONTENT, -1,
                TYMED_HGLOBAL};
    DWORD connection = 0;
    ASSERT_EQ(data->DAdvise(&f, 0, stream.Get(), &connection), S_OK);
    ItemDefs defs;
    defs.Add("1.1.1", 11);
    defs.Add("1.1.2.bstr", 12);
    defs.Add("1.1.3", 13);
    AddResult r;
    Add(sg.items.Get(), defs, r);
    ASSERT_EQ(r.hr, S_OK);
    SetValue(ChannelItem(app.Channel(0), "1.1.1"), 1);
    SetText(ChannelItem(app.Channel(0), "1.1.2.bstr"), u"kept for the stream");
    SetValue(ChannelItem(app.Channel(0), "1.1.3"), 3);
    ASSERT_TRUE(sg.group->UpdatePass());
    ASSERT_TRUE(stream->WaitForCount(1));

    OPCHANDLE gone[2] = {r.results[0].hServer, r.results[1].hServer};
    sink->onChange = [&] {
        HRESULT* errors = nullptr;
        EXPECT_EQ(sg.items->RemoveItems(2, gone, &errors), S_OK);
        CoTaskMemFree(errors);
        // Held by the pass under way.
        EXPECT_EQ(app.Channel(0)->GetItemCount(), 3u);
    };
    SetValue(ChannelItem(app.Channel(0), "1.1.1"), 2);
    SetText(ChannelItem(app.Channel(0), "1.1.2.bstr"), u"still whole");
    SetValue(ChannelItem(app.Channel(0), "1.1.3"), 4);
    ASSERT_TRUE(sg.group->UpdatePass());
    sink->onChange = nullptr;
    ASSERT_TRUE(stream->WaitForCount(2));
    ParsedStream s;
    ASSERT_TRUE(ParseDataStream(stream->Stream(1), false, s));
    ASSERT_EQ(s.items.size(), 3u);
    EXPECT_EQ(s.items[0].hClient, 11u);
    EXPECT_EQ(s.items[0].lVal, 2);
    EXPECT_EQ(s.items[1].strings, std::vector<std::u16string>{u"still whole"});
    EXPECT_EQ(s.items[2].lVal, 4);
    EXPECT_EQ(app.Channel(0)->GetItemCount(), 1u);
    EXPECT_EQ(sg.group->GetItemCount(), 1u);

    // A change of a removed item's channel item reaches the group no more.
    SetValue(ChannelItem(app.Channel(0), "1.1.3"), 5);
    ASSERT_TRUE(sg.group->UpdatePass());
    EXPECT_EQ(sink->LastChange().ValueOf(13), 5);
    EXPECT_EQ(sink->LastChange().handles.size(), 1u);
}

// Items removed on one thread while passes deliver on two others are freed, each once, by the
// end of the delivery that held them or at once when none did. Two passes at once: one holds
// the group's kept buffers, the other has its own, and either may end last.
TEST(OpcGroupUpdates, ItemsRemovedWhilePassesRunOnOtherThreadsAreAllFreed) {
    OpcTestApp app;
    ServerAndGroup sg;
    auto sink = hv::com::MakeObject<DataSink>();
    ASSERT_NE(Advise(sg.items.Get(), IID_IOPCDataCallback, sink->Unknown()), 0u);
    ItemDefs stay;
    stay.Add("1.1.1", 1);
    AddResult kept;
    Add(sg.items.Get(), stay, kept);
    CDevDef* dev = ChannelItem(app.Channel(0), "1.1.1");
    SetValue(dev, 0);
    ASSERT_TRUE(sg.group->UpdatePass());
    auto passing = [&](std::stop_token stop) {
        for (LONG v = 1; !stop.stop_requested(); ++v) {
            SetValue(dev, v);
            sg.group->UpdatePass();
        }
    };
    std::jthread passes(passing), morePasses(passing);
    for (int round = 0; round < 2000; ++round) {
        // Ids of their own: the test is of the group, not of a channel item let go of on one
        // thread while another adds its id again.
        const std::string a =
            "1." + std::to_string(round / 49 + 2) + "." + std::to_string(round % 49 * 2 + 1);
        const std::string b =
            "1." + std::to_string(round / 49 + 2) + "." + std::to_string(round % 49 * 2 + 2);
        ItemDefs defs;
        defs.Add(a.c_str(), 2);
        defs.Add(b.c_str(), 3);
        AddResult r;
        Add(sg.items.Get(), defs, r);
        ASSERT_EQ(r.hr, S_OK);
        for (const std::string& id : {a, b}) {
            CDevDef* item = ChannelItem(app.Channel(0), id.c_str());
            ASSERT_NE(item, nullptr) << id;
            SetValue(item, round);
        }
        std::vector<OPCHANDLE> h = ServerHandles(r, 2);
        HRESULT* errors = nullptr;
        ASSERT_EQ(sg.items->RemoveItems(2, h.data(), &errors), S_OK);
        CoTaskMemFree(errors);
    }
    passes.request_stop();
    morePasses.request_stop();
    passes.join();
    morePasses.join();
    // No delivery is under way: every removed item let go of its channel item.
    EXPECT_EQ(sg.group->GetItemCount(), 1u);
    EXPECT_EQ(app.Channel(0)->GetItemCount(), 1u);
}

// Channel threads change their items while passes take the changes over on another thread
// (the queue hands them over without a lock): every item reaches the client in the order of
// its changes, at most once a call, and its last change is not lost.
TEST(OpcGroupUpdates, ChangesOnManyThreadsDuringPassesAllReachTheClientInOrder) {
    OpcTestApp app;
    ServerAndGroup sg;
    auto sink = hv::com::MakeObject<DataSink>();
    ASSERT_NE(Advise(sg.items.Get(), IID_IOPCDataCallback, sink->Unknown()), 0u);
    constexpr int kThreads = 4, kItemsEach = 8;
    constexpr LONG kLast = 3000;
    ItemDefs defs;
    std::vector<std::string> ids;
    for (int i = 0; i < kThreads * kItemsEach; ++i) {
        ids.push_back("1.3." + std::to_string(i + 1));
        defs.Add(ids.back().c_str(), static_cast<OPCHANDLE>(i + 1));
    }
    AddResult r;
    Add(sg.items.Get(), defs, r);
    ASSERT_EQ(r.hr, S_OK);
    std::vector<CDevDef*> devs;
    for (const std::string& id : ids) {
        devs.push_back(ChannelItem(app.Channel(0), id.c_str()));
        ASSERT_NE(devs.back(), nullptr) << id;
        SetValue(devs.back(), 0);
    }
    ASSERT_TRUE(sg.group->UpdatePass());
    std::atomic<int> writing{kThreads};
    std::jthread passes([&] {
        while (writing.load() > 0) sg.group->UpdatePass();
    });
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < kThreads; ++t)
            writers.emplace_back([&, t] {
                for (LONG v = 1; v <= kLast; ++v)
                    for (int i = 0; i < kItemsEach; ++i) SetValue(devs[t * kItemsEach + i], v);
                --writing;
            });
    }
    passes.join();
    sg.group->UpdatePass();
    std::map<OPCHANDLE, LONG> last;
    std::lock_guard<std::mutex> guard(sink->mu);
    ASSERT_GT(sink->changes.size(), 2u);
    // The first call is the first report, of the values 0.
    for (size_t k = 1; k < sink->changes.size(); ++k) {
        const DataCall& c = sink->changes[k];
        std::set<OPCHANDLE> inCall;
        for (size_t i = 0; i < c.handles.size(); ++i) {
            EXPECT_TRUE(inCall.insert(c.handles[i]).second) << "item " << c.handles[i];
            LONG& seen = last[c.handles[i]];
            EXPECT_GT(c.values[i], seen) << "item " << c.handles[i];
            seen = c.values[i];
        }
    }
    for (int i = 0; i < kThreads * kItemsEach; ++i)
        EXPECT_EQ(last[static_cast<OPCHANDLE>(i + 1)], kLast) << "item " << i + 1;
}

// Two clients add and remove the same ids at once: the one whose removal lets the channel item
// go races the other's look-up of it. Each add finds the live channel item or makes a new one,
// and the channel knows it by its id for as long as a group holds it.
TEST(OpcItems, TheSameIdsAddedAndRemovedByTwoClientsAtOnceStayKnown) {
    OpcTestApp app;
    ServerAndGroup first(FALSE, u"A");
    ServerAndGroup second(FALSE, u"B");
    CChannel* channel = app.Channel(0);
    std::atomic<int> failures{0};
    auto churn = [&](IOPCItemMgt* mgt) {
        for (int round = 0; round < 3000 && failures.load() == 0; ++round) {
            ItemDefs defs;
            defs.Add("1.2.1", 1);
            defs.Add("1.2.2", 2);
            AddResult r;
            Add(mgt, defs, r);
            if (r.hr != S_OK) {
                ADD_FAILURE() << "round " << round << ": AddItems " << std::hex << r.hr;
                ++failures;
                return;
            }
            for (const char* id : {"1.2.1", "1.2.2"})
                if (!ChannelItem(channel, id)) {
                    ADD_FAILURE() << "round " << round << ": " << id << " held but unknown";
                    ++failures;
                }
            std::vector<OPCHANDLE> h = ServerHandles(r, 2);
            HRESULT* errors = nullptr;
            EXPECT_EQ(mgt->RemoveItems(2, h.data(), &errors), S_OK);
            CoTaskMemFree(errors);
        }
    };
    {
        std::jthread other([&] { churn(second.items.Get()); });
        churn(first.items.Get());
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(channel->GetItemCount(), 0u);
}

TEST(OpcGroupUpdates, AFailingSinkDoesNotCutTheOthersOut) {
    OpcTestApp app;
    const auto log = hv::testing::Root() / "error.log";
    app.ErrorLog().Open(log.c_str(), 1, false);
    ServerAndGroup sg;
    auto dead = hv::com::MakeObject<DataSink>();
    dead->fail = hr_(0x800706BA);
    auto alive = hv::com::MakeObject<DataSink>();
    ASSERT_NE(Advise(sg.items.Get(), IID_IOPCDataCallback, dead->Unknown()), 0u);
    ASSERT_NE(Advise(sg.items.Get(), IID_IOPCDataCallback, alive->Unknown()), 0u);
    ItemDefs defs;
    defs.Add("1.1.1", 1);
    AddResult r;
    Add(sg.items.Get(), defs, r);
    CDevDef* dev = ChannelItem(app.Channel(0), "1.1.1");
    for (LONG v = 1; v <= 3; ++v) {
        SetValue(dev, v);
        ASSERT_TRUE(sg.group->UpdatePass());
        EXPECT_EQ(alive->LastChange().ValueOf(1), v);
    }
    EXPECT_EQ(dead->ChangeCount(), 3u);
    // The failure is logged once while it stays the same.
    app.ErrorLog().Close();
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string line =
        "OPCGroupBase::UpdateClients, The RPC server is unavailable [800706ba].";
    const size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(line, first + 1), std::string::npos);
}

// What a pass did not get out, or what changed while it was going out, goes in a later pass
// once, with its newest value.
TEST(OpcGroupUpdates, WhatAPassDidNotDeliverGoesLaterOnceWithItsNewestValue) {
    OpcTestApp app;
    ServerAndGroup sg;
    auto sink = hv::com::MakeObject<DataSink>();
    ASSERT_NE(Advise(sg.items.Get(), IID_IOPCDataCallback, sink->Unknown()), 0u);
    ItemDefs defs;
    defs.Add("1.1.1", 1);
    defs.Add("1.1.2", 2);
    defs.Add("1.1.3", 3);
    AddResult r;
    Add(sg.items.Get(), defs, r);
    CDevDef* one = ChannelItem(app.Channel(0), "1.1.1");
    CDevDef* two = ChannelItem(app.Channel(0), "1.1.2");
    CDevDef* three = ChannelItem(app.Channel(0), "1.1.3");
    SetValue(one, 1);
    SetValue(two, 2);
    SetValue(three, 3);
    ASSERT_TRUE(sg.group->UpdatePass());

    // A refused delivery: the item waits, and its next change replaces what it waited with.
    sink->fail = E_FAIL;
    SetValue(one, 10);
    ASSERT_TRUE(sg.group->UpdatePass());
    sink->fail = S_OK;
    SetValue(one, 11);
    SetValue(two, 20);
    ASSERT_TRUE(sg.group->UpdatePass());
    DataCall c = sink->LastChange();
    ASSERT_EQ(c.handles.size(), 2u);
    EXPECT_EQ(c.ValueOf(1), 11);
    EXPECT_EQ(c.ValueOf(2), 20);

    // Changes while a pass is going out, one of them of an item the client turned off and on
    // again meanwhile, are the next pass's.
    OPCHANDLE second = r.results[1].hServer;
    bool changeDuringDelivery = true;
    sink->onChange = [&] {
        if (!std::exchange(changeDuringDelivery, false)) return;
        SetValue(one, 12);
        HRESULT* errors = nullptr;
        EXPECT_EQ(sg.items->SetActiveState(1, &second, FALSE, &errors), S_OK);
        CoTaskMemFree(errors);
        EXPECT_EQ(sg.items->SetActiveState(1, &second, TRUE, &errors), S_OK);
        CoTaskMemFree(errors);
        SetValue(two, 21);
    };
    SetValue(two, 22);
    SetValue(three, 30);
    ASSERT_TRUE(sg.group->UpdatePass());
    EXPECT_EQ(sink->LastChange().ValueOf(3), 30);
    ASSERT_TRUE(sg.group->UpdatePass());
    c = sink->LastChange();
    ASSERT_EQ(c.handles.size(), 2u);
    EXPECT_EQ(c.ValueOf(1), 12);
    EXPECT_EQ(c.ValueOf(2), 21);
    EXPECT_FALSE(sg.group->UpdatePass());
}

// The passes keep their copy of the sinks from pass to pass; a sink unadvised while passes
// run on another thread is let go of all the same, and a sink advised meanwhile is called.
TEST(OpcGroupUpdates, SinksAdvisedAndUnadvisedWhilePassesRunAreCalledAndLetGo) {
    OpcTestApp app;
    ServerAndGroup sg;
    ComPtr<IConnectionPoint> cp;
    {
        ComPtr<IConnectionPointContainer> cpc = sg.As<IConnectionPointContainer>();
        ASSERT_EQ(cpc->FindConnectionPoint(IID_IOPCDataCallback, cp.Put()), S_OK);
    }
    auto kept = hv::com::MakeObject<DataSink>();
    DWORD keptCookie = 0;
    ASSERT_EQ(cp->Advise(kept->Unknown(), &keptCookie), S_OK);
    ItemDefs defs;
    defs.Add("1.1.1", 1);
    AddResult r;
    Add(sg.items.Get(), defs, r);
    CDevDef* dev = ChannelItem(app.Channel(0), "1.1.1");
    SetValue(dev, 0);
    ASSERT_TRUE(sg.group->UpdatePass());
    auto refs = [](DataSink* s) {
        s->AddRef();
        return s->Release();
    };

    // Ends and joins at the test's end whatever fails before.
    std::jthread passes([&](std::stop_token stop) {
        for (LONG v = 1; !stop.stop_requested(); ++v) {
            SetValue(dev, v);
            sg.group->UpdatePass();
        }
    });
    for (int round = 0; round < 200; ++round) {
        auto sink = hv::com::MakeObject<DataSink>();
        DWORD cookie = 0;
        ASSERT_EQ(cp->Advise(sink->Unknown(), &cookie), S_OK);
        if (round % 20 == 0) {
            ASSERT_TRUE(fwcore::WaitUntil([&] { return sink->ChangeCount() > 0; }));
        }
        ASSERT_EQ(cp->Unadvise(cookie), S_OK);
        // A pass under way may still hold it for its call, never longer.
        ASSERT_TRUE(fwcore::WaitUntil([&] { return refs(sink.Get()) == 1; })) << "round " << round;
    }
    passes.request_stop();
    passes.join();
    EXPECT_GT(kept->ChangeCount(), 1u);

    // Between passes the unadvised sink goes at once, not with the next pass; so does one
    // that unadvises itself inside its call.
    const size_t before = kept->ChangeCount();
    SetValue(dev, -1);
    ASSERT_TRUE(sg.group->UpdatePass());
    EXPECT_EQ(kept->ChangeCount(), before + 1);
    ASSERT_EQ(cp->Unadvise(keptCookie), S_OK);
    EXPECT_EQ(refs(kept.Get()), 1u);
    auto leaving = hv::com::MakeObject<DataSink>();
    DWORD leavingCookie = 0;
    ASSERT_EQ(cp->Advise(leaving->Unknown(), &leavingCookie), S_OK);
    leaving->onChange = [&] { EXPECT_EQ(cp->Unadvise(leavingCookie), S_OK); };
    SetValue(dev, -2);
    ASSERT_TRUE(sg.group->UpdatePass());
    EXPECT_EQ(leaving->ChangeCount(), 1u);
    EXPECT_EQ(refs(leaving.Get()), 1u);
    SetValue(dev, -3);
    EXPECT_TRUE(sg.group->UpdatePass());
    EXPECT_EQ(leaving->ChangeCount(), 1u);
}

TEST(OpcGroupUpdates, DisabledCallbacksPileUpAndOneCallSendsThemAll) {
    OpcTestApp app;
    ServerAndGroup sg;
    auto sink = hv::com::MakeObject<DataSink>();
    ASSERT_NE(Advise(sg.items.Get(), IID_IOPCDataCallback, sink->Unknown()), 0u);
    ItemDefs defs;
    defs.Add("1.1.1", 1);
    defs.Add("1.1.2", 2);
    AddResult r;
    Add(sg.items.Get(), defs, r);
    CDevDef* one = ChannelItem(app.Channel(0), "1.1.1");
    CDevDef* two = ChannelItem(app.Channel(0), "1.1.2");
    SetValue(one, 1);
    SetValue(two, 2);
    ASSERT_TRUE(sg.group->UpdatePass());

    ComPtr<IOPCAsyncIO2> io = sg.As<IOPCAsyncIO2>();
    ASSERT_EQ(io->SetEnable(FALSE), S_OK);
    BOOL enabled = TRUE;
    EXPECT_EQ(io->GetEnable(&enabled), S_OK);
    EXPECT_FALSE(enabled);
    SetValue(one, 11);
    sg.group->UpdatePass();
    SetValue(two, 22);
    sg.group->UpdatePass();
    EXPECT_EQ(sink->ChangeCount(), 1u);
    ASSERT_EQ(io->SetEnable(TRUE), S_OK);
    // Nothing changed since, yet the piled-up items go in the next pass, in one call.
    ASSERT_TRUE(sg.group->UpdatePass());
    EXPECT_EQ(sink->ChangeCount(), 2u);
    const DataCall c = sink->LastChange();
    EXPECT_EQ(c.handles.size(), 2u);
    EXPECT_EQ(c.ValueOf(1), 11);
    EXPECT_EQ(c.ValueOf(2), 22);
}

TEST(OpcGroupState, StateNameCloneAndActivation) {
    OpcTestApp app;
    ServerAndGroup sg(TRUE);
    ServerAndGroup other;  // another server: its names do not count
    ComPtr<IOPCGroupStateMgt> state = sg.As<IOPCGroupStateMgt>();
    DWORD requested = 500, revised = 0;
    EXPECT_EQ(state->SetState(&requested, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              E_POINTER);
    EXPECT_EQ(state->SetState(&requested, &revised, nullptr, nullptr, nullptr, nullptr, nullptr),
              OPC_S_UNSUPPORTEDRATE);
    EXPECT_EQ(revised, 1000u);
    requested = 2000;
    LONG bias = 60;
    OPCHANDLE hClient = 99;
    EXPECT_EQ(state->SetState(&requested, &revised, nullptr, &bias, nullptr, nullptr, &hClient),
              S_OK);
    EXPECT_EQ(revised, 2000u);

    DWORD rate = 0;
    hv::ComPtr<IOPCGroupStateMgt> second;
    ASSERT_TRUE(SUCCEEDED(sg.server->AddGroup(u"second", FALSE, 1000, 1, nullptr, nullptr, 0,
                                              nullptr, &rate, IID_IOPCGroupStateMgt,
                                              reinterpret_cast<LPUNKNOWN*>(second.Put()))));
    EXPECT_EQ(second->SetName(u"G"), OPC_E_DUPLICATENAME);
    EXPECT_EQ(state->SetName(u"G"), S_OK);
    EXPECT_EQ(state->SetName(u"renamed"), S_OK);
    EXPECT_EQ(second->SetName(nullptr), E_POINTER);

    ComPtr<IOPCGroupStateMgt> clone;
    ASSERT_EQ(state->CloneGroup(u"clone", IID_IOPCGroupStateMgt,
                                reinterpret_cast<LPUNKNOWN*>(clone.Put())),
              S_OK);
    BOOL active = TRUE;
    LONG cloneBias = 0;
    OPCHANDLE cloneClient = 0;
    ASSERT_EQ(clone->GetState(&rate, &active, nullptr, &cloneBias, nullptr, nullptr, &cloneClient,
                              nullptr),
              S_OK);
    EXPECT_EQ(rate, 2000u);
    EXPECT_FALSE(active);
    EXPECT_EQ(cloneBias, 60);
    EXPECT_EQ(cloneClient, 99u);
    EXPECT_EQ(clone.As<IOPCItemMgt>().Get() != nullptr, true);
    EXPECT_EQ(sg.server->FindGroupByName(u"clone")->GetItemCount(), 0u);
}

// Deactivation makes the items' qualities 28 at once; the next activation sends them again,
// through the update thread running at the group's own rate.
TEST(OpcGroupState, ReactivationSendsTheItemsAgain) {
    OpcTestApp app;
    ServerAndGroup sg(TRUE);
    auto sink = hv::com::MakeObject<DataSink>();
    ASSERT_NE(Advise(sg.items.Get(), IID_IOPCDataCallback, sink->Unknown()), 0u);
    ItemDefs defs;
    defs.Add("1.1.1", 1);
    AddResult r;
    Add(sg.items.Get(), defs, r);
    SetValue(ChannelItem(app.Channel(0), "1.1.1"), 5);
    ASSERT_TRUE(sink->WaitFor([&] { return sink->changes.size() == 1; }));

    ComPtr<IOPCGroupStateMgt> state = sg.As<IOPCGroupStateMgt>();
    ComPtr<IOPCSyncIO> io = sg.As<IOPCSyncIO>();
    DWORD revised = 0;
    BOOL off = FALSE, on = TRUE;
    ASSERT_EQ(state->SetState(nullptr, &revised, &off, nullptr, nullptr, nullptr, nullptr), S_OK);
    OPCITEMSTATE* states = nullptr;
    HRESULT* errors = nullptr;
    OPCHANDLE h = r.results[0].hServer;
    ASSERT_EQ(io->Read(OPC_DS_CACHE, 1, &h, &states, &errors), S_OK);
    EXPECT_EQ(states[0].wQuality, OPC_QUALITY_OUT_OF_SERVICE);
    VariantClear(&states[0].vDataValue);
    CoTaskMemFree(states);
    CoTaskMemFree(errors);

    ASSERT_EQ(state->SetState(nullptr, &revised, &on, nullptr, nullptr, nullptr, nullptr), S_OK);
    ASSERT_TRUE(sink->WaitFor([&] { return sink->changes.size() == 2; }));
    const DataCall c = sink->LastChange();
    EXPECT_EQ(c.ValueOf(1), 5);
    EXPECT_EQ(c.qualities[0], OPC_QUALITY_GOOD);
}

TEST(OpcDataObject, FormatsAdviseAndStreams) {
    OpcTestApp app;
    ServerAndGroup sg;
    ComPtr<IDataObject> data = sg.As<IDataObject>();
    FORMATETC f{static_cast<CLIPFORMAT>(OpcStreamFormatWriteComplete()), nullptr, DVASPECT_CONTENT,
                -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    EXPECT_EQ(data->GetData(&f, &m), DV_E_FORMATETC);
    EXPECT_EQ(data->GetData(nullptr, &m), E_INVALIDARG);
    auto writes = hv::com::MakeObject<StreamSink>();
    DWORD connection = 0;
    EXPECT_EQ(data->DAdvise(&f, 0, writes.Get(), &connection), S_OK);
    EXPECT_EQ(connection, OpcStreamFormatWriteComplete());
    EXPECT_EQ(data->DAdvise(&f, 0, writes.Get(), &connection), CONNECT_E_ADVISELIMIT);
    f.lindex = 0;
    EXPECT_EQ(data->DAdvise(&f, 0, writes.Get(), &connection), E_FAIL);
    f.lindex = -1;
    f.tymed = TYMED_FILE;
    EXPECT_EQ(data->QueryGetData(&f), DV_E_TYMED);
    f.tymed = TYMED_HGLOBAL;
    f.cfFormat = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Other"));
    EXPECT_EQ(data->DAdvise(&f, 0, writes.Get(), &connection), E_FAIL);
    EXPECT_EQ(data->DUnadvise(OpcStreamFormatData()), OLE_E_NOCONNECTION);
    EXPECT_EQ(data->DUnadvise(OpcStreamFormatWriteComplete()), S_OK);

    // An update pass sends the changed items to the data-with-time sink as a stream.
    auto timed = hv::com::MakeObject<StreamSink>();
    f.cfFormat = static_cast<CLIPFORMAT>(OpcStreamFormatDataTime());
    ASSERT_EQ(data->DAdvise(&f, 0, timed.Get(), &connection), S_OK);
    ItemDefs defs;
    defs.Add("1.1.1", 41);
    defs.Add("1.1.2.bstr", 42);
    AddResult r;
    Add(sg.items.Get(), defs, r);
    ASSERT_EQ(r.hr, S_OK);
    SetValue(ChannelItem(app.Channel(0), "1.1.1"), 9);
    SetText(ChannelItem(app.Channel(0), "1.1.2.bstr"), u"text");
    ASSERT_TRUE(sg.group->UpdatePass());
    ASSERT_TRUE(timed->WaitForCount(1));
    ParsedStream s;
    ASSERT_TRUE(ParseDataStream(timed->Stream(0), true, s));
    EXPECT_EQ(s.head.dwItemCount, 2u);
    EXPECT_EQ(s.head.hClientGroup, 77u);
    EXPECT_EQ(s.head.dwTransactionID, 0u);
    ASSERT_EQ(s.items.size(), 2u);
    EXPECT_EQ(s.items[0].hClient, 41u);
    EXPECT_EQ(s.items[0].vt, VT_I4);
    EXPECT_EQ(s.items[0].lVal, 9);
    EXPECT_EQ(s.items[1].vt, VT_BSTR);
    EXPECT_EQ(s.items[1].strings, std::vector<std::u16string>{u"text"});

    // Without a sink the changes stay marked, and GetData gives them on demand.
    ASSERT_EQ(data->DUnadvise(OpcStreamFormatDataTime()), S_OK);
    f.cfFormat = static_cast<CLIPFORMAT>(OpcStreamFormatData());
    SetValue(ChannelItem(app.Channel(0), "1.1.1"), 10);
    ASSERT_TRUE(sg.group->UpdatePass());
    ASSERT_EQ(data->GetData(&f, &m), S_OK);
    ASSERT_EQ(m.tymed, TYMED_HGLOBAL);
    const std::vector<BYTE> bytes = Bytes(m.hGlobal);
    ReleaseStgMedium(&m);
    ParsedStream g;
    ASSERT_TRUE(ParseDataStream(bytes, false, g));
    ASSERT_EQ(g.items.size(), 1u);
    EXPECT_EQ(g.items[0].lVal, 10);
}

TEST(OpcDataObject, BstrArrayStreamHoldsEveryString) {
    hv::SafeArray array(VT_BSTR, 3);
    const char16_t* texts[] = {u"one", u"", u"three"};
    for (LONG i = 0; i < 3; ++i) {
        BSTR b = SysAllocString(texts[i]);
        ASSERT_EQ(array.PutAt({i}, b), S_OK);
        SysFreeString(b);
    }
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = array.Get();
    HGLOBAL h = nullptr;
    ASSERT_EQ(BuildDataStream(false, 5, 6, {{1, OPC_QUALITY_GOOD, {}, &v}}, &h), S_OK);
    const std::vector<BYTE> bytes = Bytes(h);
    GlobalFree(h);
    ParsedStream s;
    ASSERT_TRUE(ParseDataStream(bytes, false, s));
    EXPECT_EQ(s.head.dwTransactionID, 6u);
    ASSERT_EQ(s.items.size(), 1u);
    EXPECT_EQ(s.items[0].strings, (std::vector<std::u16string>{u"one", u"", u"three"}));
}
