// The echo-curve window on each transmitter family as the suite ships it: the description of
// data/ and the simulator's own echo curve, threshold curve and echo list, nothing arranged by
// the test. The window reads a curve whose strongest echo is the surface, lists that echo as
// a peak, and shows the threshold curve in the device's millivolts.
#include "gdx/echo/tests/echo_fixture.h"

#include <algorithm>

#include "controls/vesselview/atc.h"
#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/vesselviewctrl.h"

#pragma GCC visibility push(hidden)

namespace gdx_echo_test {
namespace {

class ShippedEcho : public EchoView, public ::testing::WithParamInterface<const char*> {
protected:
    // The simulated level stands still, so that the read curve and the listed echoes agree.
    void StartFamily(const std::string& family) {
        Ctx().o_AppSettings->s_SetUnits(0, 1);  // m
        ASSERT_NO_FATAL_FAILURE(StartShipped(family, "2A0"));
        ASSERT_EQ(sim->Command("ramp 6.25 6.25 60"), "ok\n");
    }
    double SimValue(const std::string& kind, const std::string& id) {
        const std::string v = sim->Command("value " + kind + " " + id);
        EXPECT_EQ(v.rfind("ok ", 0), 0u) << id << ": " << v;
        return v.rfind("ok ", 0) == 0 ? std::stod(v.substr(3)) : 0;
    }
};

TEST_P(ShippedEcho, TheWindowReadsTheCurveWithTheSurfacePeakAndTheThresholdCurve) {
    const std::string family = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartFamily(family));
    Open(true);
    // The echo list and the threshold curve come with the curve or after it.
    const bool threshold = family == "klt" || family == "vrn";
    ASSERT_TRUE(Until([&] {
        return window->m_bLoadComplete && window->m_bPeaksRead &&
               (!threshold || window->m_bATPCurveRead);
    }));
    EXPECT_EQ(window->sta_Pane2->text().toStdString(), "");
    EXPECT_EQ(window->m_iReadFailMask, 0);
    EXPECT_EQ(questions, std::vector<std::string>{});
    EXPECT_EQ(boxes, std::vector<std::string>{});

    // The tank is 20 m high and its level 6.25 m: the surface lies 13.75 m from the antenna.
    const double surface = 20 - 6.25;
    auto* echo = window->ctxKvr_ConfigViewSpectra->TankEcho();
    ASSERT_GT(echo->GetNumberPoints(), 100);
    short top = 0;
    for (short i = 0; i < echo->GetNumberPoints(); ++i)
        if (echo->GetAmpl(i) > echo->GetAmpl(top)) top = i;
    EXPECT_NEAR(echo->DistFirstPoint + top * echo->DistStep, surface, 0.3);
    // Millivolts: a surface echo of some volts over a floor of some hundred millivolts.
    EXPECT_GT(echo->GetAmpl(top), 1000);
    EXPECT_LT(echo->GetAmpl(top), 5000);
    EXPECT_LT(echo->GetAmpl(echo->GetNumberPoints() / 4 + 5), echo->GetAmpl(top) / 2);

    auto* peaks = window->ctxKvr_ConfigViewSpectra->EchoPeaks();
    ASSERT_GE(peaks->GetNumberPeaks(), 1);
    bool found = false;
    for (short p = 0; p < peaks->GetNumberPeaks(); ++p)
        found = found || std::abs(peaks->PeakAt(p)->PeakDist - surface) < 0.05;
    EXPECT_TRUE(found) << "no peak at the surface";

    if (threshold) {
        // The threshold curve as the device holds it, in millivolts.
        auto* atc = window->ctxKvr_ConfigViewSpectra->ThreshCurve();
        ASSERT_GT(atc->GetNumberPoints(), 10);
        for (short i = 0; i < atc->GetNumberPoints(); ++i) {
            ASSERT_GT(atc->GetAmpl(i), 100) << i;
            ASSERT_LT(atc->GetAmpl(i), 5000) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, ShippedEcho, ::testing::Values("ysl", "klt", "vrn"));

}  // namespace
}  // namespace gdx_echo_test

#pragma GCC visibility pop
