// The driver loader: which names load, from where, with which exports, and from many threads.
#include <algorithm>
#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "platform/win/paths.h"
#include "platform/win/sync.h"
#include "servers/drivers/tests/driver_test_support.h"

namespace hv::drivers::testing {
namespace {

class LoaderTest : public DriverTest {
protected:
    // A stand-in module of the build tree, put into a folder under another file name.
    static void Plant(const char* built, const std::string& name,
                      const fs::path& folder = ProgramDir()) {
        fs::create_directories(folder);
        fs::copy_file(hv::testing::BuildDir() / "tests" / built, folder / name,
                      fs::copy_options::overwrite_existing);
    }
};

TEST_F(LoaderTest, RefusesWhatIsNotADeviceTypeName) {
    Plant("drivers_partial.so", "evil.so");
    const std::string absolute = (ProgramDir() / "BSK").string();
    const char* names[] = {"",        "../bsk", "bsk.so",  "BSK.so",   "./bsk",
                           "bin/bsk", "bsk/",   "..\\bsk", "bsk ",     " bsk",
                           "bskx",    "xyz",    "evil",    "bsk\nvrn", absolute.c_str()};
    for (const char* name : names) {
        CDeviceInfo* info = reinterpret_cast<CDeviceInfo*>(0x1);
        WORD index = 77;
        SetLastError(0);
        EXPECT_FALSE(types_.FindOrLoad(name, &info, &index, FALSE)) << name;
        EXPECT_EQ(info, nullptr) << name;
        EXPECT_EQ(index, 77) << name;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME)) << name;
    }
    CDeviceInfo* info = nullptr;
    WORD index = 0;
    EXPECT_FALSE(types_.FindOrLoad(nullptr, &info, &index, FALSE));
    EXPECT_FALSE(types_.FindOrLoad("bsk", nullptr, &index, FALSE));
    EXPECT_FALSE(types_.FindOrLoad("bsk", &info, nullptr, FALSE));
    EXPECT_EQ(types_.GetCount(), 0);
    EXPECT_EQ(GetModuleHandleA("evil"), nullptr);

    // The same refusal for a direct load.
    CDeviceInfo direct;
    EXPECT_FALSE(direct.Load("../bin/bsk"));
    EXPECT_EQ(direct.m_dwLastError, DWORD(ERROR_INVALID_NAME));
    EXPECT_FALSE(direct.m_bLoaded);
}

TEST_F(LoaderTest, LoadsOnlyFromTheProgramFolder) {
    // A device type whose module lies elsewhere is not loaded from there.
    Plant("drivers_partial.so", "thune.so", hv::SharedDir());
    Plant("drivers_partial.so", "thune.so", hv::testing::Root());
    CDeviceInfo* info = nullptr;
    WORD index = 0;
    SetLastError(0);
    EXPECT_FALSE(types_.FindOrLoad("thune", &info, &index, FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(GetModuleHandleA("thune"), nullptr);
    // A device type without any module.
    EXPECT_FALSE(types_.FindOrLoad("zov", &info, &index, FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(types_.GetCount(), 0);
}

TEST_F(LoaderTest, IndexesInLoadOrderAndOneEntryPerType) {
    CDeviceInfo *bsk = nullptr, *vrn = nullptr, *again = nullptr;
    WORD i1 = 0, i2 = 0, i3 = 0;
    ASSERT_TRUE(types_.FindOrLoad("bsk", &bsk, &i1, FALSE));
    ASSERT_TRUE(types_.FindOrLoad("vrn", &vrn, &i2, FALSE));
    EXPECT_EQ(i1, 1);
    EXPECT_EQ(i2, 2);
    EXPECT_EQ(types_.GetAt(0), nullptr);
    EXPECT_EQ(types_.GetAt(1), bsk);
    EXPECT_EQ(types_.GetAt(2), vrn);
    EXPECT_EQ(types_.GetAt(3), nullptr);
    EXPECT_EQ(bsk->m_wIndex, 1);
    EXPECT_EQ(bsk->m_nDeviceType, 19);
    EXPECT_EQ(vrn->m_nDeviceType, 22);
    EXPECT_EQ(bsk->m_strName, "bsk");
    EXPECT_TRUE(bsk->m_bLoaded);
    EXPECT_NE(bsk->m_hModule, vrn->m_hModule);

    // Device-type names compare without regard to case: BSK is bsk, loaded once.
    ASSERT_TRUE(types_.FindOrLoad("BSK", &again, &i3, FALSE));
    EXPECT_EQ(again, bsk);
    EXPECT_EQ(i3, 1);
    EXPECT_EQ(types_.GetCount(), 2);
}

TEST_F(LoaderTest, ZuvStandsForKzuvWhenAsked) {
    Plant("drivers_partial.so", "kzuv.so");
    CDeviceInfo *a = nullptr, *b = nullptr, *c = nullptr;
    WORD index = 0;
    EXPECT_FALSE(types_.FindOrLoad("zuv", &a, &index, FALSE));  // there is no zuv module
    ASSERT_TRUE(types_.FindOrLoad("zuv", &a, &index, TRUE));
    ASSERT_TRUE(types_.FindOrLoad("ZUV", &b, &index, TRUE));
    ASSERT_TRUE(types_.FindOrLoad("kzuv", &c, &index, FALSE));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(a->m_strName, "kzuv");
    EXPECT_EQ(a->m_nDeviceType, 32);
    EXPECT_EQ(types_.GetCount(), 1);
}

TEST_F(LoaderTest, OptionalExportsMayBeMissing) {
    Plant("drivers_partial.so", "thune.so");
    CDeviceInfo* info = nullptr;
    WORD index = 0;
    ASSERT_TRUE(types_.FindOrLoad("thune", &info, &index, FALSE));
    char code[4] = {};
    LONG n;
    ASSERT_EQ(info->m_pfnGetDeviceInfo(code, &n, &n, &n, nullptr, nullptr), S_OK);
    EXPECT_STREQ(code, "PAR");
    EXPECT_EQ(info->m_pfnSimIO, nullptr);
    EXPECT_EQ(info->m_pfnReadDb, nullptr);
    DataSourceDef d{};
    SimIORequest r{0, "1.0.thune", 1, 3, 0};
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(info->SimIO(&r, &v, 1000), E_NOTIMPL);
    EXPECT_EQ(info->GetDataSourceDef2(&d), E_NOTIMPL);
    EXPECT_EQ(info->GetDataSourceDef3(0, u"inp.3", &d), E_NOTIMPL);
    EXPECT_EQ(info->GetDataSourceDef(0, u"inp.3", &d), S_OK);
}

TEST_F(LoaderTest, RequiredExportMissingIsNotEntered) {
    Plant("drivers_partial_noblock.so", "drevo.so");
    CDeviceInfo* info = reinterpret_cast<CDeviceInfo*>(0x1);
    WORD index = 77;
    SetLastError(0);
    EXPECT_FALSE(types_.FindOrLoad("drevo", &info, &index, FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(index, 77);
    EXPECT_EQ(types_.GetCount(), 0);
    EXPECT_EQ(GetModuleHandleA("drevo"), nullptr);  // freed again

    // A later call tries again.
    fs::remove(ProgramDir() / "drevo.so");
    Plant("drivers_partial.so", "drevo.so");
    ASSERT_TRUE(types_.FindOrLoad("drevo", &info, &index, FALSE));
    EXPECT_EQ(index, 1);
}

TEST_F(LoaderTest, ForwardingWithoutAModule) {
    CDeviceInfo blank;
    DataSourceDef d{};
    LONG lo, hi, count, flag;
    VARIANT v;
    VariantInit(&v);
    SimIORequest r{0, "1.0.bsk", 1, 3, 0};
    EXPECT_EQ(blank.GetDataSourceDef(0, u"inp.3", &d), DRV_E_NOT_LOADED);
    EXPECT_EQ(blank.GetModbusBoundaries(0, 3, &lo, &hi, &count), DRV_E_NOT_LOADED);
    EXPECT_EQ(blank.IsModbusExRegMatchReq(&flag), DRV_E_NOT_LOADED);
    EXPECT_EQ(blank.SimIO(&r, &v, 0), E_NOTIMPL);
    EXPECT_EQ(blank.GetDataSourceDef3(0, u"inp.3", &d), E_NOTIMPL);

    ASSERT_TRUE(blank.Load("bsk"));
    EXPECT_EQ(blank.m_nDeviceType, 19);
    EXPECT_EQ(blank.GetDataSourceDef(0, u"inp.3", &d), S_OK);
    blank.Unload();
    EXPECT_FALSE(blank.m_bLoaded);
    EXPECT_EQ(blank.m_hModule, nullptr);
    EXPECT_EQ(blank.m_pfnGetDeviceInfo, nullptr);
    EXPECT_EQ(blank.GetDataSourceDef(0, u"inp.3", &d), DRV_E_NOT_LOADED);
    EXPECT_EQ(blank.SimIO(&r, &v, 0), E_NOTIMPL);
}

TEST_F(LoaderTest, ConcurrentFirstUseLoadsEachModuleOnce) {
    const char* names[] = {"bsk", "ysl", "vrn", "klt", "prn"};
    constexpr int kThreads = 16;
    struct Seen {
        CDeviceInfo* info[5] = {};
        WORD index[5] = {};
        bool ok = true;
    };
    std::vector<Seen> seen(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int k = 0; k < 5; ++k) {
                const int n = (t + k) % 5;  // every thread starts with another type
                seen[t].ok &=
                    types_.FindOrLoad(names[n], &seen[t].info[n], &seen[t].index[n], FALSE);
            }
        });
    }
    for (auto& th : threads) th.join();

    EXPECT_EQ(types_.GetCount(), 5);
    std::set<WORD> indexes;
    for (int n = 0; n < 5; ++n) {
        for (int t = 0; t < kThreads; ++t) {
            ASSERT_TRUE(seen[t].ok) << t;
            EXPECT_EQ(seen[t].info[n], seen[0].info[n]) << names[n];
            EXPECT_EQ(seen[t].index[n], seen[0].index[n]) << names[n];
        }
        indexes.insert(seen[0].index[n]);
        EXPECT_EQ(types_.GetAt(seen[0].index[n]), seen[0].info[n]);
        char code[4] = {};
        LONG x;
        char version[8];
        ASSERT_EQ(seen[0].info[n]->m_pfnGetDeviceInfo(code, &x, &x, &x, version, nullptr), S_OK);
        std::string lower(code);
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        EXPECT_EQ(lower, names[n]);
    }
    EXPECT_EQ(indexes, (std::set<WORD>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace hv::drivers::testing
