// Simulated register values: the models of the simulation file and the built-in ones.
#include <cmath>
#include <set>

#include "platform/win/sync.h"
#include "servers/drivers/tests/driver_test_support.h"

namespace hv::drivers::testing {
namespace {

constexpr const char* kSection = "1.0.bsk";

class SimIOTest : public DriverTest {
protected:
    void TearDown() override { hv::SetTickBias(0); }

    static void WriteSimFile(const std::string& text) {
        std::ofstream(ProgramDir() / "Data" / "bgsimio.ini", std::ios::binary) << text;
    }

    // One step of an item's simulation; the value keeps its type unless the model changes it.
    static HRESULT Step(const CDeviceInfo& m, LONG kind, LONG number, LONG sub, VARIANT& v,
                        DWORD elapsed, LONG protocol = kProtocolModbus,
                        const char* section = kSection) {
        SimIORequest r{protocol, section, kind, number, sub};
        return m.SimIO(&r, &v, elapsed);
    }

    // The tick count, in ms, that the system reports from now on.
    static void SetTicks(ULONGLONG ms) {
        hv::SetTickBias(0);
        hv::SetTickBias(ms - GetTickCount64());
    }
};

TEST_F(SimIOTest, RampRisesByStepPerSecondAndStartsAgain) {
    CDeviceInfo& m = Load("bsk");
    // inp.3: ramp 0 to 150, 1 per second.
    VARIANT v = Make(VT_I2, 149);
    ASSERT_EQ(Step(m, kSourceInp, 3, 0, v, 2000), S_OK);
    EXPECT_EQ(v.vt, VT_I2);
    EXPECT_EQ(v.iVal, 151);
    ASSERT_EQ(Step(m, kSourceInp, 3, 0, v, 2000), S_OK);
    EXPECT_EQ(v.iVal, 2);

    v = Make(VT_R4, 149.5);
    ASSERT_EQ(Step(m, kSourceInp, 3, 0, v, 500), S_OK);
    EXPECT_EQ(v.fltVal, 150.0f);

    // Below low the ramp starts at low; no time gone, no rise.
    v = Make(VT_I4, 5);
    ASSERT_EQ(Step(m, kSourceInp, 0, 0, v, 1000), S_OK);
    EXPECT_EQ(v.lVal, 10010);
    ASSERT_EQ(Step(m, kSourceInp, 0, 0, v, 0), S_OK);
    EXPECT_EQ(v.lVal, 10010);

    // Integer types rise only by whole units: 0.001 per second in 1 s is nothing.
    v = Make(VT_R4, 0);
    ASSERT_EQ(Step(m, kSourceCmd3, 1, 2, v, 1000, kProtocolHart), S_OK);
    EXPECT_FLOAT_EQ(v.fltVal, 1.001f);
    v = Make(VT_UI4, 0);
    ASSERT_EQ(Step(m, kSourceCmd3, 1, 2, v, 1000, kProtocolHart), S_OK);
    EXPECT_EQ(v.ulVal, 1u);
}

TEST_F(SimIOTest, UnsignedTypesCompareUnsigned) {
    WriteSimFile("[1.0.bsk]\ninp.100=1,0,60000,1\ninp.102=1,0,4000000000,1000\n");
    CDeviceInfo& m = Load("bsk");
    VARIANT v = Make(VT_UI2, 50000);
    ASSERT_EQ(Step(m, kSourceInp, 100, 0, v, 1000), S_OK);
    EXPECT_EQ(v.uiVal, 50001);
    v = Make(VT_UI4, 3000000000.0);
    ASSERT_EQ(Step(m, kSourceInp, 102, 0, v, 1000), S_OK);
    EXPECT_EQ(v.ulVal, 3000001000u);
}

TEST_F(SimIOTest, BuiltInModels) {
    CDeviceInfo& m = Load("ysl");
    const struct {
        LONG kind, number, sub;
        VARTYPE vt;
        double start, next;
    } cases[] = {
        {kSourceInp, 43, 0, VT_I2, 0, 153},        {kSourceInp, 2, 0, VT_UI2, 0, 32768},
        {kSourceInp, 2, 0, VT_I2, 0, -32768},  // the same 16 bits
        {kSourceInp, 1102, 0, VT_I4, 0, 28311556}, {kSourceInp, 4108, 0, VT_I4, 0, 30},
        {kSourceInp, 22, 0, VT_I2, 0, 211},  // ramp 210..230
        {kSourceInp, 1404, 0, VT_R4, 0, 10},       {kSourceCmd3, 1, 3, VT_UI2, 0, 45},
        {kSourceCmd3, 3, 3, VT_UI2, 0, 120},       {kSourceCmd3, 4, 2, VT_R4, 0, 3000},
        {kSourceCmd3, 4, 3, VT_UI2, 0, 36},        {kSourceCmd3, 5, 2, VT_R4, 7, 0},
        {kSourceDb, 43, 0, VT_I2, 7, 0},           {kSourceCmd48, 1, 0, VT_UI4, 7, 0},
    };
    for (const auto& c : cases) {
        VARIANT v = Make(c.vt, c.start);
        ASSERT_EQ(Step(m, c.kind, c.number, c.sub, v, 1000, kProtocolHart), S_OK);
        EXPECT_EQ(v.vt, c.vt);
        EXPECT_EQ(Num(v), c.next) << c.kind << "." << c.number << "." << c.sub;
    }
}

TEST_F(SimIOTest, FileModelsByDeviceAndKind) {
    WriteSimFile(
        "[1.0.bsk]\n"
        "inp.3=4,7,0,0\n"
        "db.100=4,42,0,0\n"
        "inpsts.1=4,5,0,0\n"
        "cmd3.1=4,12.5,0,0\n"
        "cmd48.11=4,9,0,0\n"
        "ids.0=4,3,0,0\n"
        "inp.5=abc\n"
        "inp.6=4\n"
        "[2.0.bsk]\n"
        "inp.3=4,8,0,0\n");
    CDeviceInfo& m = Load("bsk");
    const struct {
        const char* section;
        LONG kind, number, sub;
        VARTYPE vt;
        double start, next;
    } cases[] = {
        {kSection, kSourceInp, 3, 0, VT_I2, 100, 7},
        {kSection, kSourceInp, 3, 0, VT_R4, 100, 7},
        {"2.0.bsk", kSourceInp, 3, 0, VT_I4, 100, 8},
        {"3.0.bsk", kSourceInp, 3, 0, VT_I2, 100, 101},  // no section: the built-in ramp
        {kSection, kSourceDb, 100, 0, VT_I4, 0, 42},
        {kSection, kSourceInpSts, 1, 0, VT_UI2, 0, 5},
        {kSection, kSourceCmd9, 1, 0, VT_UI2, 0, 5},    // kinds without a word of their own
        {kSection, kSourceCmd3, 1, 2, VT_R4, 0, 12.5},  // sub-numbers share the key
        {kSection, kSourceCmd3, 1, 3, VT_R4, 0, 12.5},
        {kSection, kSourceCmd48, 11, 0, VT_UI4, 0, 9},
        {kSection, kSourceIds, 0, 0, VT_UI4, 0, 3},
        {kSection, kSourceInp, 5, 0, VT_I2, 99, 99},  // no mode: unchanged
        {kSection, kSourceInp, 6, 0, VT_I2, 99, 0},   // missing numbers read as 0
    };
    for (const auto& c : cases) {
        for (int call = 0; call < 2; ++call) {
            VARIANT v = Make(c.vt, c.start);
            ASSERT_EQ(Step(m, c.kind, c.number, c.sub, v, 1000, kProtocolHart, c.section), S_OK);
            EXPECT_EQ(Num(v), c.next) << c.section << " " << c.kind << "." << c.number;
        }
    }
}

TEST_F(SimIOTest, SineFollowsTheTickCount) {
    WriteSimFile("[1.0.bsk]\ninp.100=2,0,100,1\n");
    CDeviceInfo& m = Load("bsk");
    SetTicks(0);
    VARIANT v = Make(VT_R4, 0);
    ASSERT_EQ(Step(m, kSourceInp, 100, 0, v, 1000), S_OK);
    EXPECT_NEAR(v.fltVal, 50.0, 0.05);
    // A quarter of a day later: the top of the one period per day.
    SetTicks(21600000);
    ASSERT_EQ(Step(m, kSourceInp, 100, 0, v, 1000), S_OK);
    EXPECT_NEAR(v.fltVal, 100.0, 0.001);
    SetTicks(3 * 21600000ULL);
    v = Make(VT_I4, 0);
    ASSERT_EQ(Step(m, kSourceInp, 100, 0, v, 1000), S_OK);
    EXPECT_LE(v.lVal, 1);
}

TEST_F(SimIOTest, RandomStaysBetweenLowAndHigh) {
    WriteSimFile("[1.0.bsk]\ninp.100=3,10,20,0\ninp.101=3,-5,5,0\n");
    CDeviceInfo& m = Load("bsk");
    for (VARTYPE vt : {VT_I2, VT_UI2, VT_I4, VT_UI4, VT_R4}) {
        std::set<double> seen;
        for (int i = 0; i < 300; ++i) {
            VARIANT v = Make(vt, 0);
            ASSERT_EQ(Step(m, kSourceInp, 100, 0, v, 1000), S_OK);
            EXPECT_GE(Num(v), 10) << vt;
            EXPECT_LE(Num(v), 20) << vt;
            seen.insert(Num(v));
        }
        EXPECT_GT(seen.size(), 3u) << vt;
    }
    for (int i = 0; i < 300; ++i) {
        VARIANT v = Make(VT_R4, 0);
        ASSERT_EQ(Step(m, kSourceInp, 101, 0, v, 1000), S_OK);
        EXPECT_GE(v.fltVal, -5);
        EXPECT_LE(v.fltVal, 5);
    }
}

TEST_F(SimIOTest, ValuesAndRequestsItDoesNotSimulate) {
    CDeviceInfo& m = Load("bsk");
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"level");
    ASSERT_EQ(Step(m, kSourceInp, 3, 0, text, 1000), S_OK);
    EXPECT_EQ(text.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(text.bstrVal), u"level");
    VariantClear(&text);

    VARIANT v = Make(VT_R8, 149);
    ASSERT_EQ(Step(m, kSourceInp, 3, 0, v, 1000), S_OK);
    EXPECT_EQ(v.dblVal, 149);

    v = Make(VT_I2, 149);
    EXPECT_EQ(Step(m, kSourceInp, 3, 0, v, 1000, kProtocolFieldbus), DRV_E_PROTOCOL);
    EXPECT_EQ(Step(m, kSourceInp, 3, 0, v, 1000, kProtocolGpu), DRV_E_PROTOCOL);
    EXPECT_EQ(v.iVal, 149);
    SimIORequest r{0, kSection, kSourceInp, 3, 0};
    EXPECT_EQ(m.SimIO(nullptr, &v, 1000), E_INVALIDARG);
    EXPECT_EQ(m.SimIO(&r, nullptr, 1000), E_INVALIDARG);
    // Without a section only the built-in model can apply.
    ASSERT_EQ(Step(m, kSourceInp, 3, 0, v, 1000, kProtocolModbus, nullptr), S_OK);
    EXPECT_EQ(v.iVal, 150);

    // The other families.
    v = Make(VT_I2, 149);
    EXPECT_EQ(Step(Load("vrn"), kSourceInp, 3, 0, v, 1000), S_OK);
    EXPECT_EQ(Step(Load("klt"), kSourceInp, 3, 0, v, 1000), S_OK);
    EXPECT_EQ(v.iVal, 149);
    EXPECT_EQ(Step(Load("prn"), kSourceInp, 3, 0, v, 1000), E_INVALIDARG);
    EXPECT_EQ(v.iVal, 149);
}

}  // namespace
}  // namespace hv::drivers::testing
