#include "servers/framework/device_db.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/com/registration.h"
#include "platform/win/sync.h"
#include "servers/common/app_utils.h"

namespace {

using hv::Variant;
using hv::com::DispatchCall;
using hv::com::Member;

constexpr CLSID CLSID_FakeDeviceDb = {
    0x5B1A7C01, 0x2E3D, 0x4F50, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0x01}};
constexpr IID IID_IFakeDeviceDb = {
    0x5B1A7C02, 0x2E3D, 0x4F50, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0x02}};

struct IFakeDeviceDb : IDispatch {
    static const IID& iid() { return IID_IFakeDeviceDb; }

protected:
    ~IFakeDeviceDb() = default;
};

// What the stand-in database saw and holds; shared by every object the factory makes.
struct Db {
    std::mutex lock;
    std::map<std::string, Variant> values;  // "id/type/address"
    std::vector<std::string> calls;
    HRESULT raise = S_OK;  // raise a fault with this code on reads and writes
    LONG dbResult = 0;
    int closed = 0;
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::atomic<int> live{0};
};
Db& db() {
    static Db d;
    return d;
}

// The device database server's value calls, as a late-bound object.
class FakeDeviceDb final : public hv::com::DispatchObject<FakeDeviceDb, IFakeDeviceDb> {
public:
    FakeDeviceDb() { ++db().live; }
    ~FakeDeviceDb() override { --db().live; }

    static std::span<const Member<FakeDeviceDb>> DispatchTable() {
        static const Member<FakeDeviceDb> table[] = {
            {"ReadDeviceDb", 2, DISPATCH_METHOD,
             [](FakeDeviceDb&, DispatchCall& c) { return Value(c, false); }},
            {"WriteDeviceDb", 3, DISPATCH_METHOD,
             [](FakeDeviceDb&, DispatchCall& c) { return Value(c, true); }},
            {"CloseDb", 4, DISPATCH_METHOD,
             [](FakeDeviceDb&, DispatchCall& c) {
                 std::lock_guard g(db().lock);
                 ++db().closed;
                 return c.SetOutLong(0, 0);
             }},
        };
        return table;
    }

private:
    static HRESULT Value(DispatchCall& c, bool write) {
        if (HRESULT hr = c.Expect(5); FAILED(hr)) return hr;
        const int now = ++db().inside;
        if (now > db().mostInside) db().mostInside = now;
        Sleep(2);  // long enough for overlapping callers to show
        std::string id;
        LONG type = 0, address = 0;
        c.GetString(0, &id);
        c.GetLong(1, &type);
        c.GetLong(2, &address);
        const std::string key = id + "/" + std::to_string(type) + "/" + std::to_string(address);
        HRESULT hr = S_OK;
        {
            std::lock_guard g(db().lock);
            db().calls.push_back((write ? "write " : "read ") + key);
            if (FAILED(db().raise)) {
                hr = c.Raise(db().raise, "devcatalog", "database fault");
            } else if (write) {
                Variant v;
                c.GetVariant(3, &v);
                db().values[key] = v;
                c.SetOutLong(4, db().dbResult);
            } else {
                const auto it = db().values.find(key);
                c.SetOut(3, it == db().values.end() ? *Variant().Get() : *it->second.Get());
                c.SetOutLong(4, it == db().values.end() ? -1 : db().dbResult);
            }
        }
        --db().inside;
        return hr;
    }
};

// Registers the stand-in under the database server's ProgID, served from this process.
class DeviceDbTest : public ::testing::Test {
protected:
    void Serve() {
        hv::com::ClassRegistration reg{CLSID_FakeDeviceDb,
                                       "Device database stand-in",
                                       "OrvikVessonic.KVRDeviceDbServer",
                                       "",
                                       "",
                                       false};
        ASSERT_EQ(hv::com::RegisterLocalServer(reg, "/nonexistent/devcatalog"), S_OK);
        factory_ = hv::com::MakeObject<hv::com::ClassFactory<FakeDeviceDb>>();
        ASSERT_EQ(CoRegisterClassObject(CLSID_FakeDeviceDb, factory_->Unknown(),
                                        CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
                  S_OK);
    }
    void TearDown() override {
        if (cookie_) CoRevokeClassObject(cookie_);
    }
    hv::ComPtr<hv::com::ClassFactory<FakeDeviceDb>> factory_;
    DWORD cookie_ = 0;
};

TEST_F(DeviceDbTest, ValuesAreWrittenAndReadByLowerCaseDeviceId) {
    Serve();
    CDevices devices;
    CHLVString id("TankGauge-07");
    Variant written(LONG(1234));
    LONG error = 99;
    EXPECT_EQ(devices.WriteDeviceDb(id, 2, 40001, written.Get(), &error), 0);
    EXPECT_EQ(id, CHLVString("tankgauge-07"));  // lower-cased in place
    EXPECT_EQ(error, 0);

    CHLVString again("TANKGAUGE-07");
    Variant value;
    EXPECT_EQ(devices.ReadDeviceDb(again, 2, 40001, value.Get(), &error), 0);
    EXPECT_EQ(value.ToLong(), 1234);
    EXPECT_EQ(error, 0);
    // The database's own refusal arrives in the error, not in the result.
    EXPECT_EQ(devices.ReadDeviceDb(again, 1, 40001, value.Get(), &error), 0);
    EXPECT_EQ(error, -1);
    EXPECT_EQ(db().calls,
              (std::vector<std::string>{"write tankgauge-07/2/40001", "read tankgauge-07/2/40001",
                                        "read tankgauge-07/1/40001"}));
    EXPECT_TRUE(devices.IsConnected());
}

TEST_F(DeviceDbTest, AMissingServerFailsEveryCallUntilItIsThere) {
    CDevices devices;
    CHLVString id("dev");
    Variant value;
    LONG error = 5;
    const LONG first = devices.ReadDeviceDb(id, 2, 1, value.Get(), &error);
    EXPECT_LT(first, 0);
    EXPECT_EQ(devices.Connect(), first);
    EXPECT_EQ(devices.WriteDeviceDb(id, 2, 1, value.Get(), &error), first);
    EXPECT_EQ(error, 5);
    EXPECT_FALSE(devices.IsConnected());
    Serve();  // registered later: the next call connects
    EXPECT_EQ(devices.ReadDeviceDb(id, 2, 1, value.Get(), &error), 0);
    EXPECT_TRUE(devices.IsConnected());
}

TEST_F(DeviceDbTest, AFaultOfTheDatabaseIsReturnedNotThrown) {
    Serve();
    CDevices devices;
    db().raise = E_ACCESSDENIED;
    CHLVString id("dev");
    Variant value(LONG(1));
    LONG error = 0;
    EXPECT_EQ(devices.ReadDeviceDb(id, 2, 1, value.Get(), &error), E_ACCESSDENIED);
    EXPECT_EQ(devices.WriteDeviceDb(id, 2, 1, value.Get(), &error), E_ACCESSDENIED);
    db().raise = S_OK;
    EXPECT_EQ(devices.ReadDeviceDb(id, 2, 1, nullptr, &error), E_INVALIDARG);
    EXPECT_EQ(devices.WriteDeviceDb(id, 2, 1, value.Get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(db().calls.size(), 2u);  // the refused calls did not reach the database
}

TEST_F(DeviceDbTest, CallsFromManyThreadsReachTheDatabaseOneAtATime) {
    Serve();
    CDevices devices;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                CHLVString id(("Dev" + std::to_string(t)).c_str());
                Variant v{LONG(i)};
                LONG error = 0;
                if (devices.WriteDeviceDb(id, 2, i, v.Get(), &error) != 0) ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(db().calls.size(), 80u);
    EXPECT_EQ(db().mostInside, 1);
}

TEST_F(DeviceDbTest, CloseEndsOnlyADatabaseThisServerOpened) {
    Serve();
    {
        CDevices devices;
        CHLVString id("dev");
        Variant v;
        LONG error = 0;
        ASSERT_EQ(devices.ReadDeviceDb(id, 2, 1, v.Get(), &error), 0);
        EXPECT_EQ(devices.Close(), 0);  // not opened by us: nothing to close
        EXPECT_EQ(db().closed, 0);
        EXPECT_TRUE(devices.IsConnected());

        devices.SetDatabaseOpened(TRUE);
        const DWORD before = GetTickCount();
        EXPECT_EQ(devices.Close(), 0);
        EXPECT_GE(TickDiff(GetTickCount(), before), 1000u);  // the database's time to finish
        EXPECT_EQ(db().closed, 1);
        EXPECT_FALSE(devices.IsDatabaseOpened());
        EXPECT_FALSE(devices.IsConnected());
        EXPECT_EQ(db().live, 0);
        EXPECT_EQ(devices.Close(), 0);  // a second close does nothing
        EXPECT_EQ(db().closed, 1);

        ASSERT_EQ(devices.ReadDeviceDb(id, 2, 1, v.Get(), &error), 0);  // connects again
        EXPECT_EQ(db().live, 1);
    }
    EXPECT_EQ(db().live, 0);  // destruction releases what is still held
    EXPECT_EQ(db().closed, 1);
}

TEST(Device, ModeSetsWhatThePollLoopMayDo) {
    struct Case {
        LONG mode;
        BOOL reads, writes;
    };
    const Case cases[] = {{1, FALSE, FALSE}, {0, TRUE, TRUE}, {2, FALSE, TRUE}, {3, TRUE, FALSE}};
    CDevice d;
    EXPECT_EQ(d.m_nDeviceType, 17);
    for (const Case& c : cases) {
        d.SetMode(c.mode);
        EXPECT_EQ(d.m_nMode, c.mode);
        EXPECT_EQ(d.m_bReadsAllowed, c.reads) << c.mode;
        EXPECT_EQ(d.m_bWritesAllowed, c.writes) << c.mode;
    }
    d.SetMode(7);  // unknown: stored, flags kept
    EXPECT_EQ(d.m_nMode, 7);
    EXPECT_TRUE(d.m_bReadsAllowed);
    EXPECT_FALSE(d.m_bWritesAllowed);
}

}  // namespace
