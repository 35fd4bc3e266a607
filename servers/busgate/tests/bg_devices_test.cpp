// busgate's device database client against the real devcatalog module: identities stored by
// dispatch id, and the cache of device records the poll loop reads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/comptr.h"
#include "servers/busgate/bg_server.h"
#include "servers/framework/device_db.h"
#include "servers/framework/tests/opc_fixtures.h"
#include "testing/root.h"

namespace fs = std::filesystem;

namespace {

constexpr LONG kBsk = 19;
constexpr LONG kVersion = 0x02410000;

class BgDevices : public ::testing::Test {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        ASSERT_EQ(hv::testing::RegisterModule("devcatalog.so"), 0);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        templates_ = hv::testing::Root() / "templates";
        fs::create_directories(templates_);
        // An empty file is an empty database: devcatalog adds its tables on open.
        std::ofstream(templates_ / "Devicedb_bg.mdb").flush();
    }
    void TearDown() override { CoUninitialize(); }

    LONG Load(CDevices& devices) {
        return devices.LoadAll("Devicedb_bg.mdb", templates_.string().c_str(), "busgate");
    }
    static CDevice Cached(CDevices& devices, const char* id) {
        CDevice d;
        EXPECT_TRUE(devices.FindDevice(id, &d)) << id;
        return d;
    }
    // What the database itself holds for an id: its error code, and the unit id when found.
    static LONG Stored(CDevices& devices, const char* id, LONG* unit = nullptr) {
        LONG cfg = 0, version = 0, u = 0, type = 0, mode = 0, dirty = 0, error = 1;
        EXPECT_EQ(devices.ReadDeviceId2(id, &cfg, &version, &u, &type, &mode, &dirty, &error), 0);
        if (unit) *unit = u;
        return error;
    }

    fs::path templates_;
};

TEST_F(BgDevices, IdentitiesAreStoredAndCachedUnderLowerCaseIds) {
    CDevices devices;
    ASSERT_EQ(Load(devices), 0);
    EXPECT_TRUE(devices.IsLoaded());
    LONG error = 1;
    ASSERT_EQ(devices.AddDevice("1.5.BSK", 0, kVersion, 42, kBsk, &error), 0);
    EXPECT_EQ(error, 0);
    CDevice d = Cached(devices, "1.5.Bsk");
    EXPECT_EQ(d.m_strDeviceId, CHLVString("1.5.bsk"));
    EXPECT_EQ(d.m_nUnitId, 42);
    EXPECT_EQ(d.m_nDeviceType, kBsk);
    EXPECT_EQ(d.m_nVersion, DWORD(kVersion));

    LONG cfg = 0, version = 0, unit = 0, type = 0, mode = 0, dirty = 0;
    ASSERT_EQ(devices.ReadDeviceId2("1.5.BSK", &cfg, &version, &unit, &type, &mode, &dirty, &error),
              0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(unit, 42);
    EXPECT_EQ(version, kVersion);

    // The mask decides what reaches the cache; the poll loop reads the flags.
    struct Case {
        LONG mask, mode, version;
        LONG wantMode;
        DWORD wantVersion;
        BOOL reads, writes;
    };
    const Case cases[] = {
        {4, 3, 7, 3, DWORD(kVersion), TRUE, FALSE},  // read-only, version untouched
        {1, 1, 7, 3, DWORD(kVersion), TRUE, FALSE},  // configuration code only: cache untouched
        {6, 2, 7, 2, 7, FALSE, TRUE},
        {4, 0, 0, 0, 7, TRUE, TRUE},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(devices.SetDeviceCfg("1.5.BSK", 5, c.version, c.mode, 0, c.mask, &error), 0);
        EXPECT_EQ(error, 0);
        d = Cached(devices, "1.5.bsk");
        EXPECT_EQ(d.m_nMode, c.wantMode) << c.mask;
        EXPECT_EQ(d.m_nVersion, c.wantVersion) << c.mask;
        EXPECT_EQ(d.m_bReadsAllowed, c.reads) << c.mask;
        EXPECT_EQ(d.m_bWritesAllowed, c.writes) << c.mask;
    }
    // A refusal of the database leaves the cache as it was.
    EXPECT_EQ(devices.SetDeviceCfg("9.9.bsk", 0, 0, 1, 0, 4, &error), 0);
    EXPECT_LT(error, 0);
    EXPECT_FALSE(devices.FindDevice("9.9.bsk", nullptr));

    ASSERT_EQ(devices.ChangeDeviceUnitId("1.5.BSK", 77, &error), 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Cached(devices, "1.5.bsk").m_nUnitId, 77);

    LONG count = 0;
    hv::Variant ids;
    ASSERT_EQ(devices.GetDeviceIds(&count, ids.Get(), &error), 0);
    EXPECT_EQ(count, 1);

    ASSERT_EQ(devices.RemoveDevice("1.5.BSK", 0, 0, 0, 0, &error), 0);
    EXPECT_FALSE(devices.FindDevice("1.5.bsk", nullptr));
    EXPECT_LT(Stored(devices, "1.5.bsk"), 0);
    EXPECT_FALSE(devices.FindDevice("1.5.bsk", nullptr));  // an unknown id is not cached

    EXPECT_EQ(devices.AddDevice("1.5.bsk", 0, 0, 1, kBsk, nullptr), E_INVALIDARG);
    EXPECT_EQ(
        devices.ReadDeviceId2("1.5.bsk", &cfg, &version, &unit, &type, &mode, nullptr, &error),
        E_INVALIDARG);
    EXPECT_EQ(devices.GetDeviceIds(&count, nullptr, &error), E_INVALIDARG);
}

TEST_F(BgDevices, TheListIsLoadedOnceFromTheStoredDevices) {
    {
        CDevices first;
        ASSERT_EQ(Load(first), 0);
        LONG error = 0;
        ASSERT_EQ(first.AddDevice("1.5.bsk", 0, kVersion, 42, kBsk, &error), 0);
        ASSERT_EQ(first.AddDevice("2.9.bsk", 0, 3, 43, kBsk, &error), 0);
        ASSERT_EQ(first.SetDeviceCfg("2.9.bsk", 0, 0, 1, 0, 4, &error), 0);
        EXPECT_EQ(first.Close(), 0);  // this server opened the database: CloseDb is called
        EXPECT_FALSE(first.IsLoaded());
        EXPECT_FALSE(first.IsConnected());
        EXPECT_FALSE(first.FindDevice("1.5.bsk", nullptr));
    }
    CDevices devices;
    ASSERT_EQ(Load(devices), 0);
    CDevice a = Cached(devices, "1.5.bsk");
    EXPECT_EQ(a.m_nUnitId, 42);
    EXPECT_EQ(a.m_nVersion, DWORD(kVersion));
    CDevice b = Cached(devices, "2.9.bsk");
    EXPECT_EQ(b.m_nUnitId, 43);
    EXPECT_EQ(b.m_nMode, 1);
    EXPECT_FALSE(b.m_bReadsAllowed);
    EXPECT_FALSE(b.m_bWritesAllowed);

    // A second load calls nothing: had it passed these settings on, the list would be gone.
    EXPECT_EQ(devices.LoadAll("nothere.mdb", "", "other"), 0);
    LONG count = 0, error = 0;
    hv::Variant ids;
    ASSERT_EQ(devices.GetDeviceIds(&count, ids.Get(), &error), 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(count, 2);
}

TEST_F(BgDevices, AddingAKnownUnitIdRenamesItsCachedRecord) {
    CDevices devices;
    ASSERT_EQ(Load(devices), 0);
    LONG error = 0;
    ASSERT_EQ(devices.AddDevice("1.5.bsk", 0, kVersion, 42, kBsk, &error), 0);
    // The same device found at another address.
    ASSERT_EQ(devices.AddDevice("1.7.BSK", 0, kVersion, 42, kBsk, &error), 0);
    EXPECT_FALSE(devices.FindDevice("1.5.bsk", nullptr));
    CDevice moved = Cached(devices, "1.7.bsk");
    EXPECT_EQ(moved.m_strDeviceId, CHLVString("1.7.bsk"));
    EXPECT_EQ(moved.m_nUnitId, 42);
    LONG unit = 0;
    EXPECT_EQ(Stored(devices, "1.7.bsk", &unit), 0);
    EXPECT_EQ(unit, 42);

    // A device the database does not know is cached with zeros, unit id 0 included; it is
    // the record that a device added with unit id 0 takes over.
    EXPECT_EQ(devices.LoadDevice("3.3.BSK"), 0);
    CDevice unknown = Cached(devices, "3.3.bsk");
    EXPECT_EQ(unknown.m_nUnitId, 0);
    EXPECT_EQ(unknown.m_nDeviceType, 0);
    EXPECT_TRUE(unknown.m_bReadsAllowed && unknown.m_bWritesAllowed);
    ASSERT_EQ(devices.AddDevice("2.4.bsk", 0, 1, 0, kBsk, &error), 0);
    EXPECT_FALSE(devices.FindDevice("3.3.bsk", nullptr));
    EXPECT_TRUE(devices.FindDevice("2.4.bsk", nullptr));
    EXPECT_EQ(devices.LoadDevice(""), E_FAIL);
}

TEST_F(BgDevices, ChangingAnIdToAStoredOneChangesNothing) {
    CDevices devices;
    ASSERT_EQ(Load(devices), 0);
    LONG error = 0;
    ASSERT_EQ(devices.AddDevice("1.5.bsk", 0, kVersion, 42, kBsk, &error), 0);
    ASSERT_EQ(devices.AddDevice("1.6.bsk", 0, kVersion, 43, kBsk, &error), 0);

    EXPECT_EQ(devices.ChangeDeviceId(42, "1.6.BSK", &error), 0);
    LONG unit = 0;
    EXPECT_EQ(Stored(devices, "1.5.bsk", &unit), 0);
    EXPECT_EQ(unit, 42);
    EXPECT_EQ(Cached(devices, "1.6.bsk").m_nUnitId, 43);

    EXPECT_EQ(devices.ChangeDeviceId(42, "1.8.BSK", &error), 0);
    EXPECT_EQ(error, 0);
    EXPECT_LT(Stored(devices, "1.5.bsk"), 0);
    EXPECT_EQ(Stored(devices, "1.8.bsk", &unit), 0);
    EXPECT_EQ(unit, 42);
    EXPECT_FALSE(devices.FindDevice("1.5.bsk", nullptr));
    EXPECT_EQ(Cached(devices, "1.8.bsk").m_nUnitId, 42);

    // No device has the unit id: the database refuses, the cache stays.
    EXPECT_EQ(devices.ChangeDeviceId(99, "1.9.bsk", &error), 0);
    EXPECT_LT(error, 0);
    EXPECT_FALSE(devices.FindDevice("1.9.bsk", nullptr));
}

TEST_F(BgDevices, TwoThreadsWorkOnTheCacheAtOnce) {
    CDevices devices;
    ASSERT_EQ(Load(devices), 0);
    std::atomic<int> failures{0};
    auto work = [&](int channel) {
        for (int address = 1; address <= 15; ++address) {
            const std::string id = std::to_string(channel) + "." + std::to_string(address) + ".BSK";
            LONG error = 0;
            if (devices.AddDevice(id.c_str(), 0, address, channel * 100 + address, kBsk, &error) !=
                0)
                ++failures;
            if (devices.SetDeviceCfg(id.c_str(), 0, 0, 3, 0, 4, &error) != 0 || error != 0)
                ++failures;
            CDevice d;
            if (!devices.FindDevice(id.c_str(), &d) || d.m_bWritesAllowed) ++failures;
        }
    };
    std::thread a(work, 1), b(work, 2);
    a.join();
    b.join();
    EXPECT_EQ(failures, 0);
    for (int channel = 1; channel <= 2; ++channel)
        for (int address = 1; address <= 15; ++address) {
            const std::string id = std::to_string(channel) + "." + std::to_string(address) + ".bsk";
            CDevice d = Cached(devices, id.c_str());
            EXPECT_EQ(d.m_nUnitId, channel * 100 + address);
            EXPECT_EQ(d.m_nMode, 3);
        }
}

// The server object's device management goes to the application's client.
TEST_F(BgDevices, TheServerObjectForwardsDeviceManagement) {
    opctest::OpcTestApp app;
    ASSERT_EQ(Load(app.GetDevices()), 0);
    hv::ComPtr<CBusgateServerObject> server = CBusgateServerObject::Create();
    hv::ComPtr<IKVRDeviceMgtDisp> mgt;
    ASSERT_EQ(server->QueryInterface(IID_IKVRDeviceMgtDisp, mgt.PutVoid()), S_OK);
    hv::Variant id("1.5.BSK"), cfg(LONG(0)), version{LONG{kVersion}}, unit(LONG(42)),
        type{LONG{kBsk}}, error(LONG(1));
    EXPECT_EQ(
        mgt->DeviceMethod1(id.Get(), cfg.Get(), version.Get(), unit.Get(), type.Get(), error.Get()),
        0);
    EXPECT_EQ(error->lVal, 0);
    EXPECT_EQ(Cached(app.GetDevices(), "1.5.bsk").m_nUnitId, 42);

    // A refusal of the database is in the error only.
    hv::Variant other("7.7.bsk"), mode(LONG(3)), dirty(LONG(0)), mask(LONG(4));
    EXPECT_EQ(mgt->DeviceMethod3(other.Get(), cfg.Get(), version.Get(), mode.Get(), dirty.Get(),
                                 mask.Get(), error.Get()),
              S_OK);
    EXPECT_LT(error->lVal, 0);

    hv::Variant out[6];
    EXPECT_EQ(mgt->DeviceMethod5(id.Get(), out[0].Get(), out[1].Get(), out[2].Get(), out[3].Get(),
                                 out[4].Get(), nullptr, error.Get()),
              E_INVALIDARG);
    EXPECT_EQ(mgt->DeviceMethod5(id.Get(), out[0].Get(), out[1].Get(), out[2].Get(), out[3].Get(),
                                 out[4].Get(), out[5].Get(), error.Get()),
              0);
    EXPECT_EQ(out[2]->lVal, 42);
    EXPECT_EQ(mgt->DeviceMethod7(out[0].Get(), nullptr, error.Get()), E_INVALIDARG);
    hv::Variant ids;
    EXPECT_EQ(mgt->DeviceMethod7(out[0].Get(), ids.Get(), error.Get()), 0);
    EXPECT_EQ(out[0]->lVal, 1);
    EXPECT_EQ(ids->vt, VT_ARRAY | VT_BSTR);
    server = nullptr;
    mgt = nullptr;
}

// The server is offered before it loads its channels and its database: a device call that
// comes first waits for that load and answers from the database the load opened.
TEST_F(BgDevices, ADeviceCallBeforeTheServersLoadWaitsForIt) {
    {
        CDevices earlier;
        ASSERT_EQ(Load(earlier), 0);
        LONG error = 0;
        ASSERT_EQ(earlier.AddDevice("1.5.bsk", 0, kVersion, 42, kBsk, &error), 0);
        EXPECT_EQ(earlier.Close(), 0);
    }
    opctest::OpcTestApp app;
    hv::ComPtr<CBusgateServerObject> server = CBusgateServerObject::Create();
    hv::ComPtr<IKVRDeviceMgtDisp> mgt;
    ASSERT_EQ(server->QueryInterface(IID_IKVRDeviceMgtDisp, mgt.PutVoid()), S_OK);
    std::atomic<LONG> found{-1};
    std::future<void> call;
    {
        CAppChannels::LoadScope load(app.GetChannels());
        call = std::async(std::launch::async, [&] {
            hv::Variant count, ids, error;
            if (mgt->DeviceMethod7(count.Get(), ids.Get(), error.Get()) == 0 && error->lVal == 0)
                found = count->lVal;
        });
        // Time for a call that does not wait to be answered before the database is open.
        EXPECT_EQ(call.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        EXPECT_EQ(Load(app.GetDevices()), 0);
    }
    call.get();
    EXPECT_EQ(found.load(), 1);
    mgt = nullptr;
    server = nullptr;
}

TEST(BgDevicesWithoutServer, EveryCallFailsAndTheListIsNotLoadedLater) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        CDevices devices;
        const LONG failed = devices.LoadAll("Devicedb_bg.mdb", "", "busgate");
        EXPECT_LT(failed, 0);
        EXPECT_TRUE(devices.IsLoaded());
        EXPECT_EQ(devices.LoadAll("Devicedb_bg.mdb", "", "busgate"), 0);
        LONG error = 12345;
        EXPECT_EQ(devices.AddDevice("1.5.bsk", 0, 0, 42, kBsk, &error), failed);
        EXPECT_EQ(devices.ChangeDeviceId(42, "1.6.bsk", &error), failed);
        EXPECT_EQ(error, 12345);
        EXPECT_FALSE(devices.FindDevice("1.5.bsk", nullptr));
        // The record stays with its start values: the poll loop treats it as a normal device.
        EXPECT_EQ(devices.LoadDevice("1.5.BSK"), failed);
        CDevice d;
        ASSERT_TRUE(devices.FindDevice("1.5.bsk", &d));
        EXPECT_EQ(d.m_nDeviceType, 17);
        EXPECT_TRUE(d.m_bReadsAllowed && d.m_bWritesAllowed);
    }
    CoUninitialize();
}

}  // namespace
