// Named device commands and curve reads of the device object, end to end on the shipped
// descriptions: what the model sends is checked in the simulated transmitter's command
// registers 65000, 65002 and 65004.
#include <algorithm>
#include <cstring>
#include <sstream>

#include "gdx/core/errors.h"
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

class Commands : public ModelEndToEnd {
protected:
    std::vector<LONG> Registers() { return CommandRegisters(); }
};

// On the shipped Vorn, whose description gives each command its code and argument types.
TEST_F(Commands, NamedCommandsReachTheCommandRegisters) {
    ASSERT_NO_FATAL_FAILURE(StartShipped("vrn", "2L0"));

    struct Case {
        const char* what;
        std::function<std::int32_t()> send;
        std::vector<LONG> words;
    };
    const std::vector<Case> cases = {
        {"lock", [&] { return d->fl_DeviceLock(true, "1234"); }, {4099, 1234, 1}},
        {"unlock", [&] { return d->fl_DeviceLock(false, "1234"); }, {4099, 1234, 0}},
        {"halves to even", [&] { return d->fl_DeviceLock(true, "2.5"); }, {4099, 2, 1}},
        {"halves to even, up", [&] { return d->fl_DeviceLock(true, "3.5"); }, {4099, 4, 1}},
        {"trim reset", [&] { return d->fl_TrimNearZone(true); }, {4103, 2, 0}},
        {"trim", [&] { return d->fl_TrimNearZone(false); }, {4103, 0, 0}},
        {"float arguments",
         [&] { return d->fl_CalibrateHLS(Variant(DOUBLE(2.5)), Variant(std::string_view("3.5"))); },
         {4108, Bits(2.5f), Bits(3.5f)}},
        {"float argument 2",
         [&] { return d->fl_SuggestATPCurve(false, 12.5f); },
         {50012, 0, Bits(12.5f)}},
        {"empty tank", [&] { return d->fl_SuggestATPCurve(true, 12.5f); }, {50012, 1, 0}},
        {"table preset", [&] { return d->fl_ExitConstantCurrentMode(1); }, {4114, 1, 0}},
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
    ASSERT_NO_FATAL_FAILURE(StartShipped("vrn", "2L0"));
    ASSERT_EQ(d->fl_SendDeviceCommand(5, 6, 7), 0);
    const std::vector<LONG> before = Registers();
    ASSERT_EQ(before, (std::vector<LONG>{5, 6, 7}));

    // Unknown name: the empty code is a type mismatch.
    Variant v1(LONG(1)), v2(LONG(2));
    d->s_Get65000CommandValues("Lock_device", v1, v2);
    EXPECT_EQ(Ctx().gl_LastError, 13);
    // A command the Vorn has not got is said to be missing, not sent.
    EXPECT_EQ(d->fl_SetSurfaceEcho(1.0), gdx::kErrDeviceLacksCommand);
    EXPECT_EQ(d->fl_AddFalseEcho(1.0), gdx::kErrDeviceLacksCommand);
    // A float argument without an active device is refused, not sent as 0.
    gdx::o_ActiveDevice().reset();
    EXPECT_EQ(d->fl_CalibrateHLS(Variant(DOUBLE(1)), Variant(DOUBLE(2))), 91);
    EXPECT_EQ(d->fl_SuggestATPCurve(false, 3.0f), 91);
    EXPECT_EQ(Registers(), before);
    // Integer arguments need no conversion.
    EXPECT_EQ(d->fl_TrimNearZone(true), 0);
    EXPECT_EQ(Registers(), (std::vector<LONG>{4103, 2, 0}));
}

TEST_F(Commands, SignalIdAndMeasurementModeAreReadFromTheDevice) {
    ASSERT_NO_FATAL_FAILURE(StartShipped("ysl", "2A0"));
    const auto value = [&](const char* id) {
        std::istringstream in(sim->Command(std::string("value hreg ") + id));
        std::string ok;
        long v = -1;
        in >> ok >> v;
        return v;
    };
    const auto set = [&](const char* id, long v) {
        ASSERT_EQ(sim->Command(std::string("setvalue hreg ") + id + " " + std::to_string(v)),
                  "ok\n");
    };

    // A ysl of version 2A0 expects 4: a 5 in the device is corrected, once.
    set("swp-SignalID", 5);
    EXPECT_EQ(d->fl_CheckSignalID(), 0);
    EXPECT_EQ(value("swp-SignalID"), 4);
    set("swp-SignalID", 9);
    EXPECT_EQ(d->fl_CheckSignalID(), 0);
    EXPECT_EQ(value("swp-SignalID"), 9);

    // Below 2A0 it expects 5.
    auto older = std::make_shared<gdx::cls_VIDevice>();
    older->SetDeviceType("bsk");
    older->SetDeviceVersion("1B5");
    older->SetSMDevice(d->SMDevice());
    older->SetDeviceState(true);
    EXPECT_EQ(older->fl_CheckSignalID(), 0);
    EXPECT_EQ(value("swp-SignalID"), 5);

    std::int32_t mode = 0;
    set("Sip-MeasMode", 3);
    EXPECT_EQ(d->fl_GetMeasurementMode(mode), 0);
    EXPECT_EQ(mode, 3);
    set("Sip-MeasMode", -2);
    EXPECT_EQ(d->fl_GetMeasurementMode(mode), -2);
    EXPECT_EQ(mode, -2);
}

TEST_F(Commands, CurveReadsEachDeliverTheirCompletion) {
    ASSERT_NO_FATAL_FAILURE(StartShipped("klt", "2D0"));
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
