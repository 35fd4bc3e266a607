// The application's device list: configured devices found in the folder tree of their
// configuration files, and the list and collection members.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "linkhub/application.h"
#include "linkhub/cfg_file.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/objects.h"
#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/win/codepage.h"
#include "testing/root.h"

#pragma GCC visibility push(hidden)

namespace {

namespace fs = std::filesystem;
using hv::Bstr;
using hv::ComPtr;
using hv::Variant;
using hv::linkhub::CCfgFile;

// Wraps a literal for a BSTR parameter. In a call such as f(B("x").Get()) the temporary lives
// until the full expression ends, so the pointer is valid for the call and must not be stored by
// the test.
Bstr B(std::string_view s) {
    return Bstr(s);
}

// Takes the getter as a member pointer, so one helper reads any BSTR property. The HRESULT is
// dropped here; a failing getter shows up as a text that does not match.
std::string Text(IDevice* d, HRESULT (IDevice::*get)(BSTR*)) {
    Bstr b;
    (d->*get)(b.Put());
    return b.ToString();
}

// Gives each test a new application whose configuration path is the Config folder under the staged
// root. Tests fill that folder first and load afterwards, because SetUp leaves the tree without
// files.
class DeviceList : public ::testing::Test {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        // The module is registered and COM initialised before the first object is made. A failed
        // ASSERT in SetUp skips the test body, but TearDown still runs.
        ASSERT_EQ(hv::testing::RegisterModule("profilestore.so"), 0);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(hv::linkhub::GetApplicationClassObject(IID_IClassFactory, factory.PutVoid()),
                  S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IApplication, app.PutVoid()), S_OK);
        root = hv::testing::Root() / "Config";
        // Makes Config and site on the way, giving three folder levels, so a search that stops at
        // the top or one level down would miss files.
        fs::create_directories(root / "site" / "lower");
        ASSERT_EQ(app->put_CfgFilePath(B(root.string()).Get()), S_OK);
    }
    void TearDown() override {
        // The application has to go before CoUninitialize. The interface pointers local to a test
        // body are already released when TearDown starts.
        app = nullptr;
        CoUninitialize();
    }
    // Writes a complete identity in which only tag, type and unit vary. The address is "2" for
    // each file, so devices differ in their ID only through the type. A failed ASSERT leaves this
    // helper, not the calling test.
    void Write(const fs::path& p, const char* tag, const char* type, LONG unit) {
        CCfgFile::Identity id{u"HART", u"2", hv::ToUtf16(tag), hv::ToUtf16(type), u"2A0",
                              true,    unit};
        ASSERT_EQ(CCfgFile::WriteIdentity(p.string(), id), S_OK);
    }
    LONG Count() {
        // Starts at -1, so a getter that leaves its output alone is not mistaken for an empty
        // list.
        LONG n = -1;
        EXPECT_EQ(app->get_DeviceCount(&n), S_OK);
        return n;
    }

    ComPtr<IApplication> app;
    fs::path root;
};

TEST_F(DeviceList, ConfiguredDevicesComeFromTheirFiles) {
    Write(root / "Tank1.cfg", "Tank12", "BSK", 4);          // the tag begins with the name
    Write(root / "123.cfg", "123", "BSK", 0);               // digits only: no tag
    Write(root / "site" / "Tank3.cfg", "tank3", "KLT", 0);  // letter case differs
    Write(root / "site" / "lower" / "b_4.cfg", "b_4", "VRN", 0);
    std::ofstream(root / "site" / "Short.cfg", std::ios::binary)
        << "[INFO]\r\nProtocol=HART\r\nAddress=1\r\nDeviceTag=Short\r\n\r\n";  // keys missing
    ASSERT_EQ(app->LoadConfiguredDevices(), S_OK);
    // Of five files two qualify: Tank1, whose tag Tank12 starts with the file name, and b_4, whose
    // tag equals it. The others fail on a digits-only name, on letter case and on missing keys.
    ASSERT_EQ(Count(), 2);

    ComPtr<IDevice> first, same, second, none;
    // Positions count from 1, and the file in the upper folder comes before the one two levels
    // down.
    ASSERT_EQ(app->GetDeviceByIndex(1, first.Put()), S_OK);
    EXPECT_EQ(Text(first.Get(), &IDevice::get_Tag), "Tank12");
    EXPECT_EQ(Text(first.Get(), &IDevice::get_Type), "BSK");
    EXPECT_EQ(Text(first.Get(), &IDevice::get_Address), "2");
    EXPECT_EQ(Text(first.Get(), &IDevice::get_CfgFilePath), (root / "Tank1.cfg").string());
    LONG unit = 0, bus = 0;
    first->get_UnitID(&unit);
    first->get_SensorBusConnected(&bus);
    EXPECT_EQ(unit, 4);
    EXPECT_EQ(bus, 1);
    ASSERT_EQ(app->GetDeviceByIndex(2, second.Put()), S_OK);
    // The path as found, so that the file opens again on a case-sensitive file system.
    EXPECT_EQ(Text(second.Get(), &IDevice::get_CfgFilePath),
              (root / "site" / "lower" / "b_4.cfg").string());
    // A position past the end is no error here: the call returns S_OK with a null device, so
    // callers must test the pointer.
    EXPECT_EQ(app->GetDeviceByIndex(3, none.Put()), S_OK);
    EXPECT_EQ(none.Get(), nullptr);

    ComPtr<IDevice> byId;
    // The ID is address, dot and type: "2" and "VRN" give "2.VRN".
    ASSERT_EQ(app->GetDeviceByID(B("2.VRN").Get(), byId.Put()), S_OK);
    EXPECT_EQ(byId.Get(), second.Get());
    // The ID is matched with its letter case. A miss returns S_OK and also clears the pointer left
    // from the previous lookup.
    ASSERT_EQ(app->GetDeviceByID(B("2.vrn").Get(), byId.Put()), S_OK);
    EXPECT_EQ(byId.Get(), nullptr);

    Bstr value;
    EXPECT_EQ(app->GetDevicePropertyFromCfg(B((root / "Tank1.cfg").string()).Get(),
                                            B("DeviceType").Get(), value.Put()),
              S_OK);
    EXPECT_EQ(value.ToString(), "BSK");
    // A file that does not exist gives the item-not-found code rather than a file error of its
    // own.
    EXPECT_EQ(app->GetDevicePropertyFromCfg(B((root / "None.cfg").string()).Get(),
                                            B("DeviceType").Get(), value.Put()),
              E_SM_ITEM_NOT_FOUND);

    // Deleting a device takes it out of the list and its file off the disk.
    ASSERT_EQ(app->DeleteDevice(first.Get()), S_OK);
    EXPECT_EQ(Count(), 1);
    EXPECT_FALSE(fs::exists(root / "Tank1.cfg"));
    // Unlike DeleteDevice, this drops the list entry and keeps the configuration file, as the
    // exists check below confirms.
    ASSERT_EQ(app->RemoveDevice(second.Get()), S_OK);
    EXPECT_EQ(Count(), 0);
    EXPECT_TRUE(fs::exists(root / "site" / "lower" / "b_4.cfg"));

    // Restart empties the list; the devices live on with their holders.
    ComPtr<IDevice> added;
    ASSERT_EQ(app->AddDevice2(B("KLT").Get(), B("New").Get(), B("1A0").Get(), added.Put()), S_OK);
    // The description's file name is joined from the type and the third argument: "KLT" and "1A0"
    // give "KLT1A0.ini".
    EXPECT_EQ(Text(added.Get(), &IDevice::get_IniFilename), "KLT1A0.ini");
    // The removed device is still alive through the test's own reference, so it can be put back;
    // with the new one the count is 2.
    ASSERT_EQ(app->AddDevice(second.Get()), S_OK);
    EXPECT_EQ(Count(), 2);
    ASSERT_EQ(app->Restart(), S_OK);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Text(added.Get(), &IDevice::get_Tag), "New");
}

TEST_F(DeviceList, CollectionIndexRulesAndEnumeration) {
    ComPtr<IDeviceCollection> list;
    ASSERT_EQ(hv::linkhub::CreateDeviceCollection(list.Put()), S_OK);
    std::vector<ComPtr<IDevice>> devices(3);
    for (LONG k = 0; k < 3; ++k) {
        ASSERT_EQ(hv::linkhub::CreateDevice(devices[size_t(k)].Put()), S_OK);
        // The unit IDs 10, 11 and 12 tell the three devices apart in the lookups and the
        // enumeration below.
        devices[size_t(k)]->put_UnitID(10 + k);
        ASSERT_EQ(list->Add(devices[size_t(k)].Get()), S_OK);
    }
    ComPtr<IDevice> a, b;
    // Positions count from 1, but 0 is accepted too and means the first item, so 0 and 1 yield the
    // same device.
    ASSERT_EQ(list->get_Item(0, a.Put()), S_OK);
    ASSERT_EQ(list->get_Item(1, b.Put()), S_OK);
    EXPECT_EQ(a.Get(), b.Get());
    // With three items, 4 is the first position out of range. The collection answers E_FAIL, where
    // the application's GetDeviceByIndex gives S_OK and null.
    EXPECT_EQ(list->get_Item(4, a.Put()), E_FAIL);
    // Removing at a position out of range succeeds and changes nothing; the count stays 3.
    EXPECT_EQ(list->Remove(5, nullptr), S_OK);
    LONG n = 0;
    list->get_Count(&n);
    EXPECT_EQ(n, 3);
    ASSERT_EQ(list->GetDeviceByUnitID(12, a.Put()), S_OK);
    EXPECT_EQ(a.Get(), devices[2].Get());
    ASSERT_EQ(list->Remove2(devices[1].Get()), S_OK);
    ASSERT_EQ(list->Remove2(devices[1].Get()), S_OK);  // no longer there: still S_OK
    list->get_Count(&n);
    EXPECT_EQ(n, 2);

    // By name, as a script walks it.
    ComPtr<IDispatch> disp;
    ASSERT_EQ(list->QueryInterface(IID_IDispatch, disp.PutVoid()), S_OK);
    Variant count;
    ASSERT_EQ(hv::com::GetProperty(disp.Get(), "Count", count.Get()), S_OK);
    EXPECT_EQ(count->lVal, 2);
    ComPtr<IUnknown> unk;
    ASSERT_EQ(list->get__NewEnum(unk.Put()), S_OK);
    ComPtr<IEnumVARIANT> e;
    ASSERT_EQ(unk->QueryInterface(IID_IEnumVARIANT, e.PutVoid()), S_OK);
    std::vector<LONG> units;
    VARIANT item;
    ULONG got = 0;
    // At the end Next returns S_FALSE with no item fetched, which ends the loop. Each fetched
    // VARIANT belongs to the caller, so it is cleared once the device has been queried from it.
    while (e->Next(1, &item, &got) == S_OK && got == 1) {
        ComPtr<IDevice> d;
        item.pdispVal->QueryInterface(IID_IDevice, d.PutVoid());
        LONG u = 0;
        d->get_UnitID(&u);
        units.push_back(u);
        VariantClear(&item);
    }
    // The middle device was removed, so the walk gives the remaining two in the order they were
    // added.
    EXPECT_EQ(units, (std::vector<LONG>{10, 12}));

    ComPtr<IDispatch> appDisp;
    ASSERT_EQ(app->QueryInterface(IID_IDispatch, appDisp.PutVoid()), S_OK);
    ASSERT_EQ(app->AddDevice(devices[0].Get()), S_OK);
    ASSERT_EQ(hv::com::GetProperty(appDisp.Get(), "DeviceCount", count.Get()), S_OK);
    EXPECT_EQ(count->lVal, 1);
    std::vector<Variant> args{Variant(LONG(1))};
    Variant found;
    ASSERT_EQ(hv::com::CallMethod(appDisp.Get(), "GetDeviceByIndex", hv::com::AsVariants(args),
                                  found.Get()),
              S_OK);
    // In a late-bound call the output device comes back as the call's result, typed as a dispatch
    // pointer.
    ASSERT_EQ(found->vt, VT_DISPATCH);
    ComPtr<IDevice> d;
    found->pdispVal->QueryInterface(IID_IDevice, d.PutVoid());
    // Equal pointers show that the application's list holds the device itself and not a copy.
    EXPECT_EQ(d.Get(), devices[0].Get());
}

TEST_F(DeviceList, GroupAndItemCollectionsFindByTheirOwnKeys) {
    ComPtr<IGroupCollection> groups;
    ASSERT_EQ(hv::linkhub::CreateGroupCollection(groups.Put()), S_OK);
    std::vector<ComPtr<IGroup>> g(2);
    for (LONG k = 0; k < 2; ++k) {
        ASSERT_EQ(hv::linkhub::CreateGroup(g[size_t(k)].Put()), S_OK);
        g[size_t(k)]->put_Name(B(k ? "Page2" : "Page1").Get());
        g[size_t(k)]->put_ClientHandle(20 + k);
        ASSERT_EQ(groups->Add(g[size_t(k)].Get()), S_OK);
    }
    ComPtr<IGroup> found;
    ASSERT_EQ(groups->GetGroupByHandle(21, found.Put()), S_OK);
    EXPECT_EQ(found.Get(), g[1].Get());
    // An unknown handle gives S_OK and null, whereas an unknown name below gives an error code.
    // Callers have to check the two lookups differently.
    ASSERT_EQ(groups->GetGroupByHandle(99, found.Put()), S_OK);
    EXPECT_EQ(found.Get(), nullptr);
    ASSERT_EQ(groups->GetGroupByName(B("Page1").Get(), found.Put()), S_OK);
    EXPECT_EQ(found.Get(), g[0].Get());
    // Group names are compared with their letter case: "page1" does not find "Page1".
    EXPECT_EQ(groups->GetGroupByName(B("page1").Get(), found.Put()), E_SM_GROUP_NOT_FOUND);

    ComPtr<IItemCollection> items;
    ASSERT_EQ(hv::linkhub::CreateItemCollection(items.Put()), S_OK);
    ComPtr<IItem> item;
    ASSERT_EQ(hv::linkhub::CreateItem(item.Put()), S_OK);
    item->put_Tag(B("Gauge-Damping").Get());
    ASSERT_EQ(items->Add(item.Get()), S_OK);
    ComPtr<IItem> same;
    // Item tags, unlike group names, are found whatever their letter case.
    ASSERT_EQ(items->GetItemByTag(B("GAUGE-damping").Get(), same.Put()), S_OK);
    EXPECT_EQ(same.Get(), item.Get());
    EXPECT_EQ(items->GetItemByTag(B("Other").Get(), same.Put()), E_SM_NO_ITEM_FOUND);
    // Removing a tag that is not there succeeds, although looking up the same tag fails.
    EXPECT_EQ(items->RemoveItemByTag(B("Other").Get()), S_OK);
    ASSERT_EQ(items->RemoveItemByTag(B("gauge-DAMPING").Get()), S_OK);
    LONG n = -1;
    items->get_Count(&n);
    EXPECT_EQ(n, 0);
    ComPtr<IDispatch> disp;
    ASSERT_EQ(items->QueryInterface(IID_IDispatch, disp.PutVoid()), S_OK);
    DISPID id = 0;
    ASSERT_EQ(hv::com::GetDispId(disp.Get(), "Count", &id), S_OK);
    // The number itself is fixed here, because a client may keep a dispatch ID and call with it
    // without asking for the name again.
    EXPECT_EQ(id, 0x60020006);
}

}  // namespace

#pragma GCC visibility pop
