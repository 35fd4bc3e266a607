// The values a simulated gauge's registers take from its level, and its echo curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>

#include "testing/simcore/living.h"

using namespace hv::simcore;

TEST(SimcoreLiving, RegistersFollowTheLevelInTheirUnits) {
    LiveState s{6.0, 0.01, 20.0, 20.0, 100.0};
    s.holdOff = 0.45;
    struct Case {
        const char* id;
        const char* unit;
        std::optional<double> want;
    } cases[] = {
        {"Standard-Level", "m", 6.0},
        {"Standard-Level", "0.1 mm", 60000.0},
        {"Standard-Level", "%", std::nullopt},  // no length: left alone
        {"Standard-Ullage", "mm", 14000.0},
        {"Echoinf-SurfaceDistance", "m", 14.0},
        {"EchoInf-EchoDist_0", "m", 7.0},   // the disturbance first
        {"EchoInf-EchoDist_1", "m", 14.0},  // then the surface and the bottom
        {"EchoInf-EchoDist_2", "m", 20.0},
        {"EchoInf-EchoClass_1", "", 2.0},  // the surface
        {"EchoInf-EchoDist_7", "m", 0.0},
        {"EchoInfSync-EchoLevelRate_1", "m/s", 0.01},
        {"Standard-LevelRate", "m/s", 0.01},
        {"Standard-Volume", "m3", 75.0},
        {"AOutInfo-CurrentAout0", "mA", 4.0 + 16.0 * 6.0 / 20.0},
        {"AOutInfo-PercentOfRangeAout1", "%", 30.0},
        {"AOutInfo-SaturationUpperAout0", "mA", 20.5},  // each end's own register
        {"AOutInfo-SaturationLowerAout1", "mA", 3.8},
        {"AOutInfo-USLAout0", "mm", 20000.0},  // the tank's height, in the register's unit
        {"AOutInfo-LSLAout1", "m", 0.0},
        {"HART-PV", "m", 6.0},
        {"HART-SV", "m", 14.0},
        {"DevInfo-SerialNo", "", 2614077.0},
        {"DevInfo-MaxInternalTemp", "C", 41.0},
        {"SysInfo-UsedCloseDist", "m", std::nullopt},
        {"MeasInfo-UsedHoldOffDist", "m", 0.45},  // the configured hold-off is the one in use
        {"MeasInfo-UsedHoldOffDist", "mm", 450.0},
        {"Temp_Info-Temp_1", "C", 15.2},  // the sensors at 0.5 and 3.5 m are in the product
        {"Temp_Info-Temp_2", "C", 15.4},
        {"Temp_Info-Average_Liq_Temp", "C", 15.3},
        {"Temp_Info-Temp_7", "C", std::nullopt},
        {"Standard-LevelOffset", "m", std::nullopt},
        {"NoGroup", "m", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto v = LiveValue(c.id, c.unit, s);
        ASSERT_EQ(v.has_value(), c.want.has_value()) << c.id << " " << c.unit;
        if (v) {
            EXPECT_NEAR(*v, *c.want, 1e-9) << c.id << " " << c.unit;
        }
    }
    // Without a configured hold-off the register keeps what it holds.
    EXPECT_FALSE(LiveValue("MeasInfo-UsedHoldOffDist", "m", LiveState{}));
    // Below the lowest sensor no sensor is in the product: the average is not applicable, and
    // the sensors read the air's temperature.
    EXPECT_EQ(LiveValue("Temp_Info-Average_Liq_Temp", "C", LiveState{0.3}), -300.0);
    EXPECT_EQ(LiveValue("Temp_Info-Temp_1", "C", LiveState{0.3}),
              LiveValue("Standard-InternalTemperature", "C", LiveState{0.3}));
}

// The disturbance is a registered false echo only where an area the device keeps covers it (a
// Vorn keeps none); a device with a probe lists the probe's end last, where the others list the
// tank bottom, and its curve shows the echo there.
TEST(SimcoreLiving, TheEchoListClassesItsEchoesAsTheDeviceKeepsThem) {
    struct Case {
        const char* what;
        std::vector<FalseEchoArea> areas;
        double probe, disturbanceClass, end, endClass;
    } cases[] = {
        {"no areas", {}, 0, 1, 20, 6},
        {"an area over it", {{7.0, 0.2}}, 0, 3, 20, 6},
        {"an area beside it", {{7.5, 0.2}}, 0, 1, 20, 6},
        {"a probe", {}, 19.5, 1, 19.5, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveState s{6.0, 0, 20.0, 20.0, 100.0};
        s.falseEchoAreas = c.areas;
        s.probeLength = c.probe;
        EXPECT_EQ(LiveValue("EchoInf-EchoClass_0", "", s).value_or(-1), c.disturbanceClass);
        EXPECT_EQ(LiveValue("EchoInfSync-EchoDist_2", "m", s).value_or(-1), c.end);
        EXPECT_EQ(LiveValue("EchoInf-EchoClass_2", "", s).value_or(-1), c.endClass);
        EXPECT_GT(EchoAmplitude(s, c.end), 2 * EchoAmplitude(s, c.end - 0.4));
    }
    // The areas as the registers hold them: those with a centre, each with its half width.
    const std::map<std::string, double> regs = {
        {"Echo-DisturbDist_0", 0}, {"Echo-DisturbDist_3", 7}, {"Echo-DisturbWidth_3", 0.2}};
    const auto areas = ReadFalseEchoAreas([&](const std::string& id) -> std::optional<double> {
        const auto it = regs.find(id);
        return it == regs.end() ? std::nullopt : std::optional<double>(it->second);
    });
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].centre, 7);
    EXPECT_EQ(areas[0].halfWidth, 0.2);
}

TEST(SimcoreLiving, TheEchoCurvesSurfacePeakFollowsTheLevel) {
    const auto surfacePeak = [](double level) {
        LiveState s{level, 0, 20.0, 20.0, 0};
        unsigned char samples[256];
        EchoCurve(s, samples);
        // The strongest sample below the antenna's ringing.
        return std::max_element(std::begin(samples) + 30, std::end(samples)) - samples;
    };
    EXPECT_NEAR(surfacePeak(5.0), 15.0 / 20.0 * 255, 2);
    EXPECT_NEAR(surfacePeak(15.0), 5.0 / 20.0 * 255, 2);
}

TEST(SimcoreLiving, TheThresholdCurvesStrongestPointFollowsTheLevel) {
    const auto strongest = [](double level) {
        const LiveState s{level, 0, 20.0, 20.0, 0};
        int best = -1;
        double most = -1;
        for (int k = 0; k < 10; ++k) {
            const auto v = LiveValue("AtcRawData-Point" + std::to_string(k), "", s);
            EXPECT_TRUE(v && *v >= 0 && *v <= 65535) << k;
            if (v && *v > most) most = *v, best = k;
        }
        return best;
    };
    // Ten points over 20 m: the surface echo at 15 m and 5 m from the antenna.
    EXPECT_EQ(strongest(5.0), 7);
    EXPECT_EQ(strongest(15.0), 2);
    EXPECT_TRUE(FollowsLevel("AtcRawData-Point3"));
    EXPECT_FALSE(FollowsLevel("AtcRawHeader-SignalLen"));
    EXPECT_FALSE(FollowsLevel("Sip-TankHeight"));
}
