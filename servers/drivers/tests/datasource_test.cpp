// Tags into data-source definitions: the shared grammar and each family's periods and types.
#include <latch>
#include <thread>
#include <vector>

#include "servers/drivers/tests/driver_test_support.h"

namespace hv::drivers::testing {
namespace {

class DataSourceTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        // The families' own rules, without the shipped family files.
        for (const char* name : {"bsk.ini", "Ysolde.ini", "vrn.ini", "klt.ini", "prn.ini"})
            RemoveProgramFile(name);
    }
};

constexpr HRESULT OK = S_OK;
constexpr HRESULT BAD = DRV_E_INVALID_TAG;
constexpr HRESULT PROTO = DRV_E_PROTOCOL;
constexpr VARTYPE NOVT = 0x7777;  // the type the definition came with

struct Case {
    const char* family;
    LONG protocol;
    LONG ethernet;
    const char* tag;
    HRESULT hr;
    LONG kind;  // 0: not parsed
    LONG number, sub;
    LONG period;  // 0: not written
    VARTYPE vt;
    LONG isSigned, swap, dataType;
};

// clang-format off
constexpr Case kCases[] = {
    // The grammar.
    {"bsk", 0, 0, "INP.3",        OK,  1, 3, kKept, 1000,  VT_I2, 1, 1, 5},
    {"bsk", 0, 0, "inp..3",       OK,  1, 3, kKept, 1000,  VT_I2, 1, 1, 5},
    {"bsk", 0, 0, ".Inp.3.",      OK,  1, 3, kKept, 1000,  VT_I2, 1, 1, 5},
    {"bsk", 0, 0, "inp.x",        OK,  1, 0, kKept, 1000,  VT_I4, 1, 0, 12},
    {"bsk", 0, 0, "inp",          BAD, 1, kKept, kKept, 0, NOVT, kKept, kKept, kKept},
    {"bsk", 0, 0, "inp.3.x",      BAD, 1, 3, kKept, 0,     NOVT, kKept, kKept, kKept},
    {"bsk", 0, 0, "cmd3.1.2",     BAD, 0, kKept, kKept, 0, NOVT, kKept, kKept, kKept},
    {"bsk", 0, 0, "xyz.1",        BAD, 0, kKept, kKept, 0, NOVT, kKept, kKept, kKept},
    {"bsk", 0, 0, "",             BAD, 0, kKept, kKept, 0, NOVT, kKept, kKept, kKept},
    {"bsk", 0, 0, "...",          BAD, 0, kKept, kKept, 0, NOVT, kKept, kKept, kKept},
    {"bsk", 0, 0, "inp.65536",    BAD, 1, 65536, kKept, 2000, NOVT, kKept, kKept, kKept},
    {"bsk", 0, 0, "inp.99999999999", BAD, 1, 2147483647, kKept, 2000, NOVT, kKept, kKept, kKept},
    {"bsk", 1, 0, "inp.3",        PROTO, 0, kKept, kKept, 0, NOVT, kKept, kKept, kKept},
    {"bsk", 4, 0, "inp.3",        PROTO, 0, kKept, kKept, 0, NOVT, kKept, kKept, kKept},
    {"bsk", 0, 0, "inpsts.1",     BAD, 3, 1, kKept, 2000,  NOVT, kKept, kKept, kKept},
    {"vrn", 4, 0, "inpsts.1",     BAD, 0, kKept, kKept, 0, NOVT, kKept, kKept, kKept},
    {"vrn", 0, 0, "ids.0",        BAD, 0, kKept, kKept, 0, NOVT, kKept, kKept, kKept},

    // Brask input registers.
    {"bsk", 0, 0, "inp.0",        OK,  1, 0, kKept, 1000,  VT_I4, 1, 0, 12},
    {"bsk", 0, 0, "inp.50",       OK,  1, 50, kKept, 2000, VT_I4, 1, 0, 12},
    {"bsk", 0, 0, "inp.1",        BAD, 1, 1, kKept, 1000,  NOVT, kKept, kKept, kKept},
    {"bsk", 0, 0, "inp.41",       BAD, 1, 41, kKept, 2000, NOVT, kKept, kKept, kKept},
    {"bsk", 0, 0, "inp.2",        OK,  1, 2, kKept, 1000,  VT_I2, 0, 1, 3},
    {"bsk", 0, 0, "inp.52",       OK,  1, 52, kKept, 2000, VT_I2, 0, 1, 3},
    {"bsk", 0, 0, "inp.19",       OK,  1, 19, kKept, 2000, VT_I2, 1, 1, 5},
    {"bsk", 0, 0, "inp.55",       OK,  1, 55, kKept, 2000, VT_I2, 1, 1, 5},
    {"bsk", 0, 0, "inp.40",       OK,  1, 40, kKept, 2000, VT_R4, 0, 1, 14},
    {"bsk", 0, 0, "inp.1120",     OK,  1, 1120, kKept, 2000, VT_I4, 0, 1, 8},
    {"bsk", 0, 0, "inp.10",       OK,  1, 10, kKept, 2000, VT_I4, 0, 1, 8},
    {"bsk", 0, 0, "inp.11",       BAD, 1, 11, kKept, 2000, VT_I4, 0, 1, 8},
    {"bsk", 0, 0, "inp.51020",    OK,  1, 51020, kKept, 2000, VT_I4, 0, 1, 8},
    {"bsk", 0, 0, "inp.56999",    BAD, 1, 56999, kKept, 2000, VT_I4, 0, 1, 8},
    {"bsk", 0, 0, "inp.65535",    BAD, 1, 65535, kKept, 2000, VT_I4, 0, 1, 8},
    {"bsk", 3, 0, "inp.5",        OK,  1, 5, kKept, 3000,  VT_I2, 1, 1, 5},
    {"bsk", 3, 1, "inp.5",        OK,  1, 5, kKept, 60000, VT_I2, 1, 1, 5},
    // Brask holding registers.
    {"bsk", 0, 0, "db.7",         OK,  2, 7, kKept, 60000, VT_I2, 0, 1, kKept},
    {"bsk", 0, 0, "db.65002",     OK,  2, 65002, kKept, 60000, VT_I4, 0, 1, kKept},
    {"bsk", 0, 0, "db.32013",     OK,  2, 32013, kKept, 60000, VT_I2, 0, 1, 1},
    {"bsk", 0, 0, "db.32014",     OK,  2, 32014, kKept, 60000, VT_I4, 0, 1, 8},
    {"bsk", 0, 0, "db.32015",     BAD, 2, 32015, kKept, 60000, VT_I4, 0, 1, 8},
    {"bsk", 0, 0, "db.32249",     OK,  2, 32249, kKept, 60000, VT_I2, 0, 1, 1},
    {"bsk", 0, 0, "db.32251",     BAD, 2, 32251, kKept, 60000, VT_I4, 0, 1, 8},
    {"bsk", 3, 1, "db.8",         OK,  2, 8, kKept, 120000, VT_I4, 0, 1, 8},
    // Brask HART commands.
    {"bsk", 3, 0, "cmd3.1.2",     OK,  5, 1, 2, 4000,      VT_R4, 0, 0, 14},
    {"bsk", 3, 0, "cmd3.1.7",     BAD, 5, 1, 7, 4000,      VT_UI4, 0, 0, 8},
    {"bsk", 3, 0, "cmd3.1.1",     BAD, 5, 1, 1, 4000,      VT_UI4, 0, 0, 8},
    {"bsk", 3, 0, "cmd3.1",       BAD, 5, 1, kKept, 0,     NOVT, kKept, kKept, kKept},
    {"bsk", 3, 0, "cmd3.256.2",   BAD, 5, 256, 2, 4000,    VT_UI4, 0, 0, 8},
    {"bsk", 3, 0, "cmd9.12.3",    OK,  6, 12, 3, 8000,     VT_UI2, 0, 0, 1},
    {"bsk", 3, 0, "cmd9.13.3",    OK,  6, 13, 3, 30000,    VT_UI2, 0, 0, 1},
    {"bsk", 3, 0, "CMD33.2.6",    OK,  7, 2, 6, 8000,      VT_UI2, 0, 0, 1},
    {"bsk", 3, 0, "cmd48.12.0",   OK,  8, 12, 0, 8000,     VT_UI4, 0, 0, 8},
    {"bsk", 3, 0, "cmd48.13.0",   BAD, 8, 13, 0, 60000,    NOVT, kKept, kKept, kKept},
    {"bsk", 3, 0, "ids.0",        OK,  9, 0, kKept, 30000, VT_UI4, 0, 0, 8},
    {"bsk", 3, 0, "ids.1",        BAD, 9, 1, kKept, 60000, NOVT, kKept, kKept, kKept},
    {"bsk", 3, 0, "inpsts.4",     BAD, 3, 4, kKept, 60000, NOVT, kKept, kKept, kKept},
    {"ysl", 0, 0, "inp.0",        OK,  1, 0, kKept, 1000,  VT_I4, 1, 0, 12},
    {"ysl", 3, 0, "cmd3.1.2",     OK,  5, 1, 2, 4000,      VT_R4, 0, 0, 14},

    // Vorn and Kelt.
    {"vrn", 0, 0, "inp.0",        OK,  1, 0, kKept, 1000,  VT_I4, 1, 0, kKept},
    {"vrn", 4, 0, "inp.10",       OK,  1, 10, kKept, 5000, VT_I4, 0, 1, 8},
    {"vrn", 4, 0, "inp.9",        BAD, 1, 9, kKept, 1000,  VT_I4, 0, 1, 8},
    {"vrn", 0, 0, "inp.11",       BAD, 1, 11, kKept, 5000, VT_I4, 0, 1, 8},
    {"vrn", 0, 0, "inp.1",        BAD, 1, 1, kKept, 1000,  NOVT, kKept, kKept, kKept},
    {"vrn", 0, 0, "inp.5",        OK,  1, 5, kKept, 1000,  VT_I2, 0, 1, kKept},
    {"vrn", 0, 0, "inp.6",        OK,  1, 6, kKept, 1000,  VT_I2, 1, 1, kKept},
    {"vrn", 0, 0, "inp.1110",     OK,  1, 1110, kKept, 5000, VT_I4, 0, 1, 8},
    {"vrn", 0, 0, "inp.51021",    BAD, 1, 51021, kKept, 5000, VT_I4, 0, 1, 8},
    {"vrn", 3, 0, "inp.4",        OK,  1, 4, kKept, 3000,  VT_I2, 1, 1, kKept},
    {"vrn", 0, 0, "db.1",         OK,  2, 1, kKept, 60000, VT_I2, 0, 1, 2},
    {"vrn", 0, 0, "db.65004",     OK,  2, 65004, kKept, 60000, VT_I4, 0, 1, kKept},
    {"vrn", 0, 0, "db.50021",     OK,  2, 50021, kKept, 60000, VT_I2, 0, 1, kKept},
    {"vrn", 0, 0, "db.51001",     BAD, 2, 51001, kKept, 60000, VT_I4, 0, 1, kKept},
    {"vrn", 4, 0, "db.10",        OK,  2, 10, kKept, 60000, VT_I4, 0, 1, kKept},
    {"vrn", 3, 0, "db.10",        OK,  2, 10, kKept, 120000, VT_I4, 0, 1, kKept},
    {"vrn", 3, 0, "cmd3.1.2",     BAD, 5, 1, 2, 60000, NOVT, kKept, kKept, kKept},
    {"vrn", 0, 0, "inpsts.1",     BAD, 3, 1, kKept, 5000,  NOVT, kKept, kKept, kKept},
    {"klt", 0, 0, "inp.0",        OK,  1, 0, kKept, 1000,  VT_I4, 1, 0, kKept},
    {"klt", 4, 0, "db.51001",     BAD, 2, 51001, kKept, 60000, VT_I4, 0, 1, kKept},

    // PRN.
    {"prn", 3, 0, "inp.3",        PROTO, 0, kKept, kKept, 0, NOVT, kKept, kKept, kKept},
    {"prn", 4, 0, "inp.3",        PROTO, 0, kKept, kKept, 0, NOVT, kKept, kKept, kKept},
    {"prn", 0, 0, "inp.3",        BAD, 1, 3, kKept, 1000,  VT_I4, 0, 1, 8},
    {"prn", 0, 0, "inp.4",        OK,  1, 4, kKept, 1000,  VT_I4, 0, 1, 8},
    {"prn", 0, 0, "inp.1106",     OK,  1, 1106, kKept, 2000, VT_I4, 0, 1, 8},
    {"prn", 0, 0, "db.65002",     OK,  2, 65002, kKept, 60000, VT_I4, 0, 1, kKept},
    {"prn", 0, 0, "db.8",         OK,  2, 8, kKept, 60000, VT_I4, 0, 1, kKept},
    {"prn", 0, 0, "db.7",         BAD, 2, 7, kKept, 60000, VT_I4, 0, 1, kKept},
    {"prn", 0, 0, "inpsts.1",     BAD, 3, 1, kKept, 2000,  NOVT, kKept, kKept, kKept},
};
// clang-format on

void Check(const Case& c, const DataSourceDef& d, HRESULT hr) {
    SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.protocol) + " " + c.tag);
    EXPECT_EQ(hr, c.hr);
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.number, c.number);
    EXPECT_EQ(d.subNumber, c.sub);
    EXPECT_EQ(d.updatePeriod, c.period);
    EXPECT_EQ(d.vt, c.vt);
    EXPECT_EQ(d.isSigned, c.isSigned);
    EXPECT_EQ(d.wordSwap, c.swap);
    EXPECT_EQ(d.dataType, c.dataType);
    if (c.kind) {
        EXPECT_EQ(d.protocol, c.protocol);
        EXPECT_EQ(d.sourceClass, c.kind == kSourceDb ? 1 : 2);
        EXPECT_EQ(d.access, c.kind == kSourceDb ? 3 : 1);
    }
    EXPECT_EQ(d.serverData[0], 0x5EED);
    EXPECT_EQ(d.serverData[1], 0x5EED);
    EXPECT_EQ(d.ethernet, c.ethernet);
}

TEST_F(DataSourceTest, TagsOfEveryFamily) {
    for (const auto& c : kCases) {
        CDeviceInfo& m = Load(c.family);
        DataSourceDef d = FreshDef(c.ethernet);
        const HRESULT hr = Def(m, c.protocol, c.tag, d);
        Check(c, d, hr);
    }
}

TEST_F(DataSourceTest, FamilyConstants) {
    struct {
        const char* family;
        LONG protocol;
        const char* tag;
        bool writeKey;  // else -1
    } cases[] = {
        {"bsk", 0, "inp.3", true}, {"bsk", 3, "cmd3.1.2", true}, {"ysl", 3, "db.7", true},
        {"vrn", 0, "inp.3", true}, {"vrn", 3, "inp.3", false},   {"vrn", 4, "db.1", false},
        {"klt", 0, "db.1", true},  {"klt", 4, "inp.3", false},   {"prn", 0, "inp.4", false},
    };
    for (const auto& c : cases) {
        DataSourceDef d = FreshDef();
        ASSERT_EQ(Def(Load(c.family), c.protocol, c.tag, d), S_OK) << c.family << " " << c.tag;
        if (c.writeKey) {
            EXPECT_GT(d.familyConstant, 0) << c.family;
            EXPECT_LE(d.familyConstant, 0xFFFF) << c.family;
        } else {
            EXPECT_EQ(d.familyConstant, -1) << c.family << " " << c.protocol;
        }
    }
    // One key per family: Brask and Ysolde share theirs, Vorn and Kelt theirs.
    auto key = [&](const char* family) {
        DataSourceDef d = FreshDef();
        Def(Load(family), 0, "db.7", d);
        return d.familyConstant;
    };
    EXPECT_EQ(key("bsk"), key("ysl"));
    EXPECT_EQ(key("vrn"), key("klt"));
}

TEST_F(DataSourceTest, PeriodOnlyAndFillOnly) {
    CDeviceInfo& m = Load("bsk");
    // Period and family constant only; the type fields stay as the caller set them, and a
    // number the type rules reject is no error here.
    for (const char* tag : {"inp.0", "inp.1"}) {
        DataSourceDef d = FreshDef();
        EXPECT_EQ(m.GetDataSourceDef3(0, Wide(tag).c_str(), &d), S_OK) << tag;
        EXPECT_EQ(d.updatePeriod, 1000);
        EXPECT_GT(d.familyConstant, 0);
        EXPECT_EQ(d.vt, NOVT);
        EXPECT_EQ(d.isSigned, kKept);
        EXPECT_EQ(d.wordSwap, kKept);
        EXPECT_EQ(d.dataType, kKept);
    }
    DataSourceDef d = FreshDef();
    EXPECT_EQ(m.GetDataSourceDef3(4, u"inp.0", &d), DRV_E_PROTOCOL);
    EXPECT_EQ(m.GetDataSourceDef3(0, u"inp", &d), DRV_E_INVALID_TAG);

    // The fill on a definition a server parsed itself.
    d = FreshDef();
    d.protocol = 0;
    d.kind = kSourceDb;
    d.sourceClass = kSourceClassSlow;
    d.access = kAccessReadWrite;
    d.number = 32013;
    EXPECT_EQ(m.GetDataSourceDef2(&d), S_OK);
    EXPECT_EQ(d.updatePeriod, 60000);
    EXPECT_EQ(d.vt, VT_I2);
    EXPECT_EQ(d.dataType, 1);
    d.number = 32015;
    EXPECT_EQ(m.GetDataSourceDef2(&d), DRV_E_INVALID_TAG);
    d.number = -2;
    EXPECT_EQ(m.GetDataSourceDef2(&d), DRV_E_INVALID_TAG);
    EXPECT_EQ(m.GetDataSourceDef2(nullptr), E_INVALIDARG);

    EXPECT_EQ(m.GetDataSourceDef(0, nullptr, &d), E_INVALIDARG);
    EXPECT_EQ(m.GetDataSourceDef(0, u"inp.3", nullptr), E_INVALIDARG);
    EXPECT_EQ(m.GetDataSourceDef3(0, nullptr, &d), E_INVALIDARG);
}

TEST_F(DataSourceTest, FamilyFileEntries) {
    WriteProgramFile("bsk.ini",
                     "; holding first\n"
                     "[HREG]\n"
                     "100=2,1,1,2\n"    // VT_I2, signed, SWORD
                     "101=3,1,0,8\n"    // 32-bit at an odd number
                     "102=4,0,0,14\n"   // float, high word first
                     "104=2,2,0,1\n"    // no word order: not an entry
                     "106=2,1,0,0\n"    // no data type: not an entry
                     "108=2,1,0,23\n"   // no data type: not an entry
                     "110=2,1,0\n"      // too short: skipped
                     "32005=3,1,0,8\n"  // overrides the WORD default, then is odd
                     "[IREG]\n"
                     "10=2,1,1,5\n"
                     "11=18,1,0,1\n"      // 16-bit at an odd number is fine
                     "3=3,0,0,8\n"        // the built-in table wins
                     "51020=2,1,0,1\n");  // never looked up
    CDeviceInfo& m = Load("bsk");
    const struct {
        const char* tag;
        HRESULT hr;
        VARTYPE vt;
        LONG isSigned, swap, dataType;
    } cases[] = {
        {"db.100", OK, VT_I2, 1, 1, 2},  {"db.101", BAD, VT_I4, 0, 1, 8},
        {"db.102", OK, VT_R4, 0, 0, 14}, {"db.104", OK, VT_I4, 0, 1, 8},
        {"db.106", OK, VT_I4, 0, 1, 8},  {"db.108", OK, VT_I4, 0, 1, 8},
        {"db.110", OK, VT_I4, 0, 1, 8},  {"db.32005", BAD, VT_I4, 0, 1, 8},
        {"inp.10", OK, VT_I2, 1, 1, 5},  {"inp.11", OK, VT_UI2, 0, 1, 1},
        {"inp.3", OK, VT_I2, 1, 1, 5},   {"inp.51020", OK, VT_I4, 0, 1, 8},
    };
    for (const auto& c : cases) {
        DataSourceDef d = FreshDef();
        EXPECT_EQ(Def(m, 0, c.tag, d), c.hr) << c.tag;
        EXPECT_EQ(d.vt, c.vt) << c.tag;
        EXPECT_EQ(d.isSigned, c.isSigned) << c.tag;
        EXPECT_EQ(d.wordSwap, c.swap) << c.tag;
        EXPECT_EQ(d.dataType, c.dataType) << c.tag;
    }
}

TEST_F(DataSourceTest, FamilyFilesOfTheOtherFamilies) {
    // Found without regard to case, as the servers' folders are.
    WriteProgramFile("YSOLDE.INI", "[HREG]\n200=2,1,1,2\n");
    WriteProgramFile("vrn.ini", "[HREG]\n50021=3,1,0,8\n60001=18,1,0,1\n[IREG]\n11=19,1,0,13\n");
    WriteProgramFile("prn.ini",
                     "[HREG]\n7=2,1,0,1\n[IREG]\n5=18,1,0,1\n1106=2,1,0,1\n9=4,1,0,14\n");
    const struct {
        const char* family;
        const char* tag;
        HRESULT hr;
        VARTYPE vt;
        LONG dataType;
    } cases[] = {
        {"ysl", "db.200", OK, VT_I2, 2},
        {"vrn", "db.50021", OK, VT_I2, kKept},  // the curve points are not looked up
        {"vrn", "db.60001", OK, VT_UI2, 1},
        {"vrn", "inp.11", BAD, VT_UI4, 13},  // VT_UI4 counts as 32-bit here
        {"prn", "db.7", OK, VT_I2, 1},
        {"prn", "inp.5", OK, VT_UI2, 1},
        {"prn", "inp.1106", OK, VT_I4, 8},
        {"prn", "inp.9", BAD, VT_R4, 14},
    };
    for (const auto& c : cases) {
        DataSourceDef d = FreshDef();
        EXPECT_EQ(Def(Load(c.family), 0, c.tag, d), c.hr) << c.family << " " << c.tag;
        EXPECT_EQ(d.vt, c.vt) << c.family << " " << c.tag;
        EXPECT_EQ(d.dataType, c.dataType) << c.family << " " << c.tag;
    }
}

TEST_F(DataSourceTest, ShippedFamilyFilesAreStagedBesideTheModules) {
    for (const char* name : {"bsk.ini", "Ysolde.ini", "vrn.ini", "klt.ini", "prn.ini"}) {
        RestoreProgramFile(name);
        EXPECT_TRUE(fs::is_regular_file(ProgramDir() / name)) << name;
    }
    // A register that only the shipped file types.
    DataSourceDef d = FreshDef();
    EXPECT_EQ(Def(Load("bsk"), 0, "inp.1402", d), S_OK);
    EXPECT_EQ(d.vt, VT_R4);
    EXPECT_EQ(d.dataType, 14);
}

TEST_F(DataSourceTest, FirstUseFromManyThreads) {
    // Channel threads ask for their first items at once; the family file loads once and every
    // answer is complete.
    std::string text = "[HREG]\n[IREG]\n";
    for (int n = 2000; n < 2400; n += 2) text += std::to_string(n) + "=4,1,0,14\n";
    WriteProgramFile("bsk.ini", text);
    CDeviceInfo& m = Load("bsk");
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int n = 2000 + 2 * t; n < 2400; n += 2 * kThreads) {
                DataSourceDef d = FreshDef();
                const auto tag = Wide("inp." + std::to_string(n));
                if (m.GetDataSourceDef(0, tag.c_str(), &d) != S_OK || d.vt != VT_R4) ++wrong[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

}  // namespace
}  // namespace hv::drivers::testing
