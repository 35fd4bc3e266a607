// devcatalog.so as busgate meets it: registered by its own DllRegisterServer, created by
// ProgID through COM activation and called by dispatch id; its database lies in the Data
// folder beside the module, not beside the test program.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/win/codepage.h"
#include "servers/devcatalog/devcatalog.h"
#include "servers/devcatalog/device_db.h"
#include "testing/root.h"

namespace fs = std::filesystem;
using hv::ComPtr;
using hv::Variant;

namespace {

// Each test needs the steps of SetUp in this order: the staged root gives the module a place,
// registration makes the ProgID resolvable, CoInitializeEx lets the thread create objects, and the
// template gives the server a file to copy. The ComPtr locals of a test go out of scope before
// TearDown leaves COM.
class DeviceDbServer : public ::testing::Test {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        ASSERT_EQ(hv::testing::RegisterModule("devcatalog.so"), 0);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        templates_ = hv::testing::Root() / "templates";
        fs::create_directories(templates_);
        ASSERT_EQ(CDeviceDataBase::CreateDatabaseFile((templates_ / "Devicedb_bg.mdb").string()),
                  S_OK);
    }
    void TearDown() override { CoUninitialize(); }

    // EXPECT is used because gtest's ASSERT macros need a void function. After a failure the
    // caller may get an empty pointer.
    ComPtr<IDispatch> Create() {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(hv::ToUtf16(kDeviceDbVersionIndependentProgId).c_str(), &clsid),
                  S_OK);
        EXPECT_EQ(clsid, CLSID_KVRDeviceDbServer);
        ComPtr<IDispatch> p;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, p.PutVoid()), S_OK);
        return p;
    }

    // A by-reference argument of a long the call writes.
    static Variant RefLong(LONG* target) {
        // The VARIANT holds just the address, so the target has to outlive the call.
        Variant v;
        v->vt = VT_BYREF | VT_I4;
        v->plVal = target;
        return v;
    }
    // The inner VARIANT works both ways: WriteDeviceDb takes its value from it, ReadDeviceDb and
    // GetDeviceIds put their result there.
    static Variant RefVariant(VARIANT* target) {
        Variant v;
        v->vt = VT_BYREF | VT_VARIANT;
        v->pvarVal = target;
        return v;
    }

    fs::path templates_;
};

TEST_F(DeviceDbServer, BusgateCallsByDispatchId) {
    ComPtr<IDispatch> db = Create();
    ASSERT_TRUE(db);
    {
        Variant args[] = {Variant("Devicedb_bg.mdb"), Variant(templates_.string().c_str()),
                          Variant("busgate")};
        EXPECT_EQ(hv::com::InvokeById(db.Get(), DISPID_DDB_INITIALIZE, DISPATCH_METHOD,
                                      hv::com::AsVariants(args)),
                  S_OK);
    }
    // Starts at -1, so a later 0 proves that the call wrote it.
    LONG error = -1;
    {
        // In order: ID, configuration, version, unit, type, error. Two results come back: the
        // HRESULT tells that the call was made, error tells how the database fared.
        Variant args[] = {Variant("1.5.bsk"), Variant(LONG{0}),  Variant(LONG{0x02410000}),
                          Variant(LONG{42}),  Variant(LONG{19}), RefLong(&error)};
        ASSERT_EQ(hv::com::InvokeById(db.Get(), DISPID_DDB_ADDDEVICEID, DISPATCH_METHOD,
                                      hv::com::AsVariants(args)),
                  S_OK);
        EXPECT_EQ(error, 0);
    }
    // Holding 5 of bsk2A0.ini: damping, default 10, range 0..600.
    Variant value(LONG{250});
    {
        Variant args[] = {Variant("1.5.bsk"), Variant(LONG{2}), Variant(LONG{5}),
                          RefVariant(value.Get()), RefLong(&error)};
        ASSERT_EQ(hv::com::InvokeById(db.Get(), DISPID_DDB_WRITEDEVICEDB, DISPATCH_METHOD,
                                      hv::com::AsVariants(args)),
                  S_OK);
        EXPECT_EQ(error, 0);
        // args holds the address of value, not a copy, so the same array now passes 601, one above
        // the maximum of 600.
        value = Variant(LONG{601});
        ASSERT_EQ(hv::com::InvokeById(db.Get(), DISPID_DDB_WRITEDEVICEDB, DISPATCH_METHOD,
                                      hv::com::AsVariants(args)),
                  S_OK);
        // The refusal shows in error alone; the call itself still returned S_OK.
        EXPECT_EQ(error, DB_E_ABOVE_MAXIMUM);
    }
    // A second object of the process shares the database and its settings.
    ComPtr<IDispatch> other = Create();
    Variant read;
    // The type set beforehand is the type the caller asks for.
    read->vt = VT_I4;
    {
        Variant args[] = {Variant("1.5.bsk"), Variant(LONG{2}), Variant(LONG{5}),
                          RefVariant(read.Get()), RefLong(&error)};
        ASSERT_EQ(hv::com::InvokeById(other.Get(), DISPID_DDB_READDEVICEDB, DISPATCH_METHOD,
                                      hv::com::AsVariants(args)),
                  S_OK);
        // No Initialize went through this object. The 250 below also shows that the refused 601
        // left the stored value alone.
        EXPECT_EQ(error, 0);
        Variant d;
        ASSERT_EQ(VariantChangeType(d.Get(), read.Get(), 0, VT_I4), S_OK);
        EXPECT_EQ(d->lVal, 250);
    }
    {
        LONG count = -1;
        Variant ids;
        Variant args[] = {RefLong(&count), RefVariant(ids.Get()), RefLong(&error)};
        ASSERT_EQ(hv::com::InvokeById(db.Get(), DISPID_DDB_GETDEVICEIDS, DISPATCH_METHOD,
                                      hv::com::AsVariants(args)),
                  S_OK);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(error, 0);
        ASSERT_EQ(ids->vt, VT_ARRAY | VT_BSTR);
        // Comparing with a u16string compares the characters, not the pointers.
        EXPECT_EQ(static_cast<BSTR*>(ids->parray->pvData)[0], std::u16string(u"1.5.bsk"));
    }
    {
        Variant args[] = {RefLong(&error)};
        ASSERT_EQ(hv::com::InvokeById(db.Get(), DISPID_DDB_CLOSEDB, DISPATCH_METHOD,
                                      hv::com::AsVariants(args)),
                  S_OK);
        EXPECT_EQ(error, 0);
    }
    // The file was copied from templates into the Data folder next to the module in bin.
    EXPECT_TRUE(fs::exists(hv::testing::Root() / "bin" / "Data" / "Devicedb_bg.mdb"));
}

TEST_F(DeviceDbServer, NullOutPointersAreRefusedAndNothingElseHappens) {
    ComPtr<IDispatch> disp = Create();
    ComPtr<IKVRDeviceDbServer> db;
    // Calls through the interface itself hand the null pointers straight to the method, with no
    // VARIANT in between.
    ASSERT_EQ(disp->QueryInterface(IID_IKVRDeviceDbServer, db.PutVoid()), S_OK);
    hv::Bstr id("1.5.bsk");
    LONG v[7];
    // Each round withholds one of the seven pointers. With missing = 2, p[2] is null and the other
    // six targets must keep 1234, so a server that filled some of them before it met the null
    // would fail here.
    for (int missing = 0; missing < 7; ++missing) {
        LONG* p[7];
        for (int i = 0; i < 7; ++i) {
            v[i] = 1234;
            p[i] = i == missing ? nullptr : &v[i];
        }
        EXPECT_EQ(db->ReadDeviceId2(id.Get(), p[0], p[1], p[2], p[3], p[4], p[5], p[6]),
                  E_INVALIDARG);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(v[i], 1234);
    }
    LONG error = 0;
    EXPECT_EQ(db->WriteDeviceDb(id.Get(), 2, 5, nullptr, &error), E_INVALIDARG);
    EXPECT_EQ(db->CloseDb(nullptr), E_INVALIDARG);
    // Null texts are accepted and replace the earlier settings. As objects of one process share
    // these, a test that needs a database has to call Initialize itself.
    EXPECT_EQ(db->Initialize(nullptr, nullptr, nullptr), S_OK);
    // Defaults are gone with the null texts: no file name, no template, a clear failure.
    EXPECT_EQ(db->AddDeviceId(id.Get(), 0, 0, 0, 19, &error), S_OK);
    // Again the method succeeds and the failure travels in error.
    EXPECT_EQ(error, E_FAIL);
    ComPtr<IConnectionPointContainer> cpc;
    ASSERT_EQ(disp->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid()), S_OK);
    ComPtr<IConnectionPoint> cp;
    // The object does offer the container interface, but has no connection point for these events.
    EXPECT_EQ(cpc->FindConnectionPoint(DIID__IKVRDeviceDbServerEvents, cp.Put()), hr_(0x80040200));
}

}  // namespace
