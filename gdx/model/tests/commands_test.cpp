// Named device commands and curve reads of the device object, end to end: what the model sends
// is checked in the simulated transmitter's command registers 65000, 65002 and 65004.
#include <algorithm>
#include <cstring>
#include <sstream>

#include "gdx/model/tests/model_fixture.h"
#include "platform/forms/units.h"

namespace {

using gdx::Ctx;
using gdx_test::Model;
using gdx_test::ModelEndToEnd;
using hv::Variant;

LONG Bits(float f) {
    LONG l = 0;
    std::memcpy(&l, &f, sizeof l);
    return l;
}

// Command code, argument 1 and argument 2 of the description's entries below.
constexpr const char* kCommands =
    "\r\n[Device_Capabilities]\r\n"
    "LockDevice=1,4660,DWORD,x,DWORD,y,DWORD\r\n"
    "TrimNearZone=1,77,DWORD,x,DWORD,y,DWORD\r\n"
    "AddFalseEcho=1,88,DWORD,x,FLOAT,y,DWORD\r\n"
    "SuggestATC=1,99,DWORD,x,DWORD,y,FLOAT\r\n"
    "ExitConstantCurrentMode=1,55,DWORD,x,DWORD,y,DWORD\r\n"
    "CalibrateHLSReferenceReflector=1,66,DWORD,x,DWORD,y,DWORD\r\n"
    "HLSActivateTestMode=1,11,DWORD\r\n";

class Commands : public ModelEndToEnd {
protected:
    void SetUp() override {
        ModelEndToEnd::SetUp();
        std::ofstream(ini / "ysl2A0.ini", std::ios::app | std::ios::binary) << kCommands;
    }
    std::vector<LONG> Registers() { return CommandRegisters(); }
};

TEST_F(Commands, NamedCommandsReachTheCommandRegisters) {
    ASSERT_NO_FATAL_FAILURE(Start());
    gdx::o_ActiveDevice() = d;

    struct Case {
        const char* what;
        std::function<std::int32_t()> send;
        std::vector<LONG> words;
    };
    const std::vector<Case> cases = {
        {"lock", [&] { return d->fl_DeviceLock(true, "1234"); }, {4660, 1234, 1}},
        {"unlock", [&] { return d->fl_DeviceLock(false, "1234"); }, {4660, 1234, 0}},
        {"trim reset", [&] { return d->fl_TrimNearZone(true); }, {77, 2, 0}},
        {"trim", [&] { return d->fl_TrimNearZone(false); }, {77, 0, 0}},
        {"float argument 1", [&] { return d->fl_AddFalseEcho(1.0); }, {88, 0x3F800000, 0}},
        {"float argument 2",
         [&] { return d->fl_SuggestATPCurve(false, 12.5f); },
         {99, 0, Bits(12.5f)}},
        {"empty tank", [&] { return d->fl_SuggestATPCurve(true, 12.5f); }, {99, 1, 0}},
        {"table preset", [&] { return d->fl_ExitConstantCurrentMode(2); }, {55, 2, 0}},
        {"halves to even",
         [&] { return d->fl_CalibrateHLS(Variant(DOUBLE(2.5)), Variant(std::string_view("3.5"))); },
         {66, 2, 4}},
        {"generic", [&] { return d->fl_SendDeviceCommand(5, 6, -7); }, {5, 6, -7}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.send(), 0) << c.what;
        EXPECT_EQ(Registers(), c.words) << c.what;
    }

    // A password that is no number is not sent.
    EXPECT_EQ(d->fl_DeviceLock(true, "secret"), 13);
    EXPECT_EQ(Registers(), (std::vector<LONG>{5, 6, -7}));
}

TEST_F(Commands, ACommandThatCannotBeBuiltSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    gdx::o_ActiveDevice() = d;
    ASSERT_EQ(d->fl_SendDeviceCommand(5, 6, 7), 0);
    const std::vector<LONG> before = Registers();
    ASSERT_EQ(before, (std::vector<LONG>{5, 6, 7}));

    // Unknown name: the empty code is a type mismatch.
    Variant v1(LONG(1)), v2(LONG(2));
    d->s_Get65000CommandValues("Lock_device", v1, v2);
    EXPECT_EQ(Ctx().gl_LastError, 13);
    // No entry in the description, and an entry with too few fields.
    EXPECT_NE(d->fl_SurfaceSearch(), 0);
    EXPECT_NE(d->fl_TestModeOn(), 0);
    // A float argument without an active device is refused, not sent as 0.
    gdx::o_ActiveDevice().reset();
    EXPECT_EQ(d->fl_AddFalseEcho(1.0), 91);
    EXPECT_EQ(d->fl_SuggestATPCurve(false, 3.0f), 91);
    EXPECT_EQ(Registers(), before);
    // Integer arguments need no conversion.
    EXPECT_EQ(d->fl_TrimNearZone(true), 0);
    EXPECT_EQ(Registers(), (std::vector<LONG>{77, 2, 0}));
}

TEST_F(Commands, SignalIdAndMeasurementModeAreReadFromTheDevice) {
    {
        std::string text = gdx_test::ReadAll(ini / "ysl2A0.ini");
        const std::string count = "HReg_Num=21";
        ASSERT_NE(text.find(count), std::string::npos);
        text.replace(text.find(count), count.size(),
                     "HREG_Entry21=0,swp-SignalID,70,WORD,4,0,65535,,\n"
                     "HREG_Entry22=0,Sip-MeasMode,72,DWORD,0,,,,\nHReg_Num=23");
        std::ofstream(ini / "ysl2A0.ini", std::ios::binary | std::ios::trunc) << text;
    }
    ASSERT_NO_FATAL_FAILURE(Start());
    auto reg = [&](int n) {
        std::istringstream in(sim->Command("get hreg " + std::to_string(n)));
        std::string ok;
        long v = -1;
        in >> ok >> v;
        return v;
    };

    // A ysl of version 2A0 expects 4: a 5 in the device is corrected, once.
    sim->Command("set hreg 70 5 0");
    EXPECT_EQ(d->fl_CheckSignalID(), 0);
    EXPECT_EQ(reg(70), 4);
    sim->Command("set hreg 70 9 0");
    EXPECT_EQ(d->fl_CheckSignalID(), 0);
    EXPECT_EQ(reg(70), 9);

    // Below 2A0 it expects 5.
    auto older = std::make_shared<gdx::cls_VIDevice>();
    older->SetDeviceType("bsk");
    older->SetDeviceVersion("1B5");
    older->SetSMDevice(d->SMDevice());
    older->SetDeviceState(true);
    EXPECT_EQ(older->fl_CheckSignalID(), 0);
    EXPECT_EQ(reg(70), 5);

    std::int32_t mode = 0;
    sim->Command("set hreg 72 3 0");
    EXPECT_EQ(d->fl_GetMeasurementMode(mode), 0);
    EXPECT_EQ(mode, 3);
    sim->Command("set hreg 72 65534 65535");  // -2
    EXPECT_EQ(d->fl_GetMeasurementMode(mode), -2);
    EXPECT_EQ(mode, -2);
}

TEST_F(Commands, CurveReadsEachDeliverTheirCompletion) {
    ASSERT_NO_FATAL_FAILURE(Start());
    std::vector<std::int32_t> statuses;
    QObject::connect(d.get(), &gdx::cls_VIDevice::ReadSpectrumComplete,
                     [&](const std::vector<float>&, float, float, float, std::int32_t, float,
                         std::int32_t status, std::int32_t) { statuses.push_back(status); });
    // A second read started before the first has ended: both completions arrive.
    ASSERT_EQ(d->fl_StartSpectrumRead(0.0f, 3.0f), 0);
    ASSERT_EQ(d->fl_StartSpectrumRead(0.0f, 3.0f), 0);
    EXPECT_EQ(hv::forms::WaitFor([&] { return statuses.size() >= 2; }, std::chrono::seconds(120),
                                 &Ctx().gb_EndProgram),
              hv::forms::WaitResult::Done);
    EXPECT_EQ(statuses.size(), 2u);
    // The reads share the server's temporary groups: one of them gets the transmitter's echo
    // curve, the other may find its group taken.
    EXPECT_NE(std::count(statuses.begin(), statuses.end(), 0), 0);

    // The threshold curve read reports through its own events.
    int atpDone = 0;
    QObject::connect(d.get(), &gdx::cls_VIDevice::ReadATPCurveComplete,
                     [&](const std::vector<float>&, float, float, float, std::int32_t, float,
                         std::int32_t) { ++atpDone; });
    ASSERT_EQ(d->fl_StartATPRead(0.0f, 3.0f), 0);
    EXPECT_EQ(hv::forms::WaitFor([&] { return atpDone == 1; }, std::chrono::seconds(120),
                                 &Ctx().gb_EndProgram),
              hv::forms::WaitResult::Done);
    EXPECT_EQ(statuses.size(), 2u);  // no echo-curve event from the threshold read
}

TEST_F(Model, CommandsAndGuardedReadsWithoutADevice) {
    std::shared_ptr<gdx::cls_VIDevice> d;
    ASSERT_NO_FATAL_FAILURE(LoadTank1(d));
    // Off line: the guarded reads touch nothing.
    EXPECT_EQ(d->fl_CheckSignalID(), 0);
    std::int32_t mode = 5;
    EXPECT_EQ(d->fl_GetMeasurementMode(mode), 0);
    EXPECT_EQ(mode, -1);
    // Factory settings need their two arguments.
    EXPECT_NE(d->fl_SetFactorySettings({0, 1}), 0);
    std::vector<std::int32_t> errors{9};
    EXPECT_NE(gdx::cls_VIDevice().fl_StoreATPCurve({1, 2, 3}, {0, 1, 2}, errors), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Model, RegisterUnitsComeFromTheOneUnitTable) {
    namespace units = hv::forms::units;
    std::shared_ptr<gdx::cls_VIDevice> d;
    ASSERT_NO_FATAL_FAILURE(LoadTank1(d));
    const struct {
        const char* tag;
        std::int32_t unit;
        int to;  // a unit of the same type to convert to
        double factor;
    } cases[] = {
        {"Gauge-Span", 0, 6, 0.001 / 0.3048},  // mm to ft
        {"Gauge-Damping", 38, 40, 1.0 / 60},   // s to min
        {"Modbus-Address", units::kNoneUnit, units::kNoneUnit, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const gdx::RegisterDefaults r = d->ft_GetDefaultValues(c.tag, 0);
        ASSERT_EQ(r.unit, c.unit);
        const int type = units::Find(r.unit)->type;
        EXPECT_DOUBLE_EQ(units::Factor(type, r.unit, c.to), c.factor);
    }
}

}  // namespace
