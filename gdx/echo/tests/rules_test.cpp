// The echo-curve window's rules that need no device: the fitting of the chart ranges, the
// progress bar and status texts, and the deferred task list.
#include "gdx/echo/tests/echo_fixture.h"

#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/lines.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/vesselviewctrl.h"

// fontconfig, which Qt's offscreen widgets load, keeps allocations of its own to the end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

#pragma GCC visibility push(hidden)

namespace gdx_echo_test {
namespace {

// Builds the window and prepares both charts without reading from a device; the tests set the
// window's state by hand and call its rules directly.
class Rules : public EchoView {
protected:
    void SetUp() override {
        EchoView::SetUp();
        // A fatal assertion leaves only the function it stands in, so the base's failure has to be
        // asked for here before a window is made.
        if (HasFatalFailure()) return;
        window = new frm_SpectraCurves;
        chart = window->ctxKvr_ConfigViewSpectra;
        window->s_InitSpectrumPlot(chart);
        window->s_InitSpectrumPlot(window->ctxKvr_FileSpectra);
    }
    // A curve of amplitudes from `lo` to `hi` on 0.1 m steps from `first`.
    void Curve(hv::vesselview::CVesselViewCtrl* c, double lo, double hi, double first = 0.5) {
        auto* e = c->TankEcho();
        e->SetNumberPoints(11);
        e->DistFirstPoint = first;
        e->DistStep = 0.1;
        // The last of the eleven points is exactly `hi`: from 200 to 4000 the steps are 380. The
        // product is a double before the division, so nothing is cut off.
        for (short i = 0; i < 11; ++i) e->SetAmpl(i, lo + (hi - lo) * i / 10);
    }
    hv::vesselview::CVesselViewCtrl* chart = nullptr;
};

TEST(LearnRules, AFieldbusDeviceIsGivenTimeForTheWaveformsItAverages) {
    // Only a Kelt waits long, and only for many waveforms: 6.9 still gives 1 second, 30 gives 25.
    // When the count could not be read, the long wait applies, whatever the number says.
    const struct {
        const char* type;
        bool read;
        double waveforms;
        std::int32_t seconds;
    } cases[] = {{"vrn", true, 30, 1},
                 {"klt", true, 30, 25},
                 {"klt", true, 3, 1},
                 {"klt", true, 6.9, 1},
                 {"klt", false, 0, 25}};
    for (const auto& c : cases)
        EXPECT_EQ(frm_SpectraCurves::fl_FieldbusCurveWait(c.type, c.read, c.waveforms), c.seconds)
            << c.type << " " << c.read << " " << c.waveforms;
}

TEST_F(Rules, TheAmplitudeAxisTakesMarginsOfAtLeastAThousand) {
    window->m_cType = "klt";
    window->m_bEchoCurveRead = true;
    const struct {
        // Each end moves out by a tenth of its own value, but by at least 1000: 4000 gives 5000,
        // 15000 gives 16500, -20000 gives -22000. A lowest value that is not negative puts the
        // lower end at 0. The third case also shows the axis shrinking, from 16500 to 1050, as no
        // frame is pending.
        double lo, hi, max, min;
    } cases[] = {{200, 4000, 5000, 0}, {-20000, 15000, 16500, -22000}, {-100, 50, 1050, -1100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hi);
        Curve(chart, c.lo, c.hi);
        window->s_SetSpectrumScale(chart);
        EXPECT_DOUBLE_EQ(chart->MaxAmpl(), c.max);
        EXPECT_DOUBLE_EQ(chart->MinAmpl(), c.min);
        EXPECT_DOUBLE_EQ(chart->ZoomMaxAmpl(), c.max);  // not zoomed: the zoom follows
    }
    // While an online frame is pending the axis only grows.
    window->m_bFramePending = true;
    // The highest value, 100, lies inside the present 1050, so no margin is added; fitted afresh,
    // the axis would end at 1100.
    Curve(chart, 0, 100);
    window->s_SetSpectrumScale(chart);
    EXPECT_DOUBLE_EQ(chart->MaxAmpl(), 1050);
    EXPECT_DOUBLE_EQ(chart->MinAmpl(), -1100);
}

TEST_F(Rules, OnlyDataBeyondTheNearEdgeCounts) {
    window->m_cType = "klt";
    window->m_bEchoCurveRead = window->m_bPeaksRead = true;
    chart->SetMinDist(1.0);
    // The curve point at exactly 1.0 m is left out, a peak there counts.
    Curve(chart, 0, 0, 0.0);
    chart->TankEcho()->SetAmpl(10, 9000);  // at 1.0 m
    auto* peaks = chart->EchoPeaks();
    peaks->SetNumberPeaks(2);
    peaks->PeakAt(0)->PeakDist = 1.0;
    peaks->PeakAt(0)->PeakAmpl = 3000;
    peaks->PeakAt(1)->PeakDist = 0.5;
    peaks->PeakAt(1)->PeakAmpl = 8000;
    window->s_SetSpectrumScale(chart);
    // 3000 and the least margin of 1000. Had the curve point counted, this would be 10000; with
    // the nearer peak, 9000.
    EXPECT_DOUBLE_EQ(chart->MaxAmpl(), 4000);
}

TEST_F(Rules, AMarginBeyondSixteenBitsIsReportedAndChangesNothing) {
    window->m_cType = "klt";
    window->m_bEchoCurveRead = true;
    // A tenth of 400000 is 40000, more than the 32767 a signed 16-bit number holds.
    Curve(chart, 0, 400000);
    // An arbitrary value that no fitting of this curve gives, so any write to the axis would show.
    chart->SetMaxAmpl(1234);
    window->s_SetSpectrumScale(chart);
    EXPECT_DOUBLE_EQ(chart->MaxAmpl(), 1234);
    ASSERT_EQ(boxes.size(), 1u);
}

TEST_F(Rules, TheDistanceAxisFollowsPeaksAndReadRanges) {
    struct Case {
        const char* what;
        std::int32_t mode, reason;
        float peakMin, peakMax, start, end;
        double minDist, maxDist;  // before
        // Tells which edges moved: 0 none, 1 the near one, 2 the far one, 3 both.
        std::int16_t result;
        double wantMin, wantMax;
    };
    // Peaks outside the axis move an edge to a tenth beyond them: 8 gives 8.8, -3 gives -3.3. A
    // read's own range is taken without a margin, a negative start included. In mode 3 the peaks
    // move nothing, even at 30 on an axis that ends at 15.
    const Case cases[] = {
        {"peaks inside", 1, 2, 2, 8, 0, 0, 0, 15, 0, 0, 15},
        {"peaks beyond", 1, 2, 2, 8, 0, 0, 0, 5, 2, 0, 8.8},
        {"negative peaks", 1, 3, -3, -1, 0, 0, 0, 15, 1, -3.3, 15},
        {"curve arrived", 3, 1, 0, 0, 0.5f, 20, 0, 15, 3, 0.5, 20},
        {"read starts", 1, 5, 0, 0, -1, 12, 0, 15, 3, -1, 12},
        {"peaks with a curve", 3, 2, 2, 30, 0, 0, 0, 15, 0, 0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The chart is shared by the cases, so both edges are set anew each time.
        chart->SetMinDist(c.minDist);
        chart->SetMaxDist(c.maxDist);
        window->m_lReadMode = c.mode;
        window->m_snPeakDistMin = c.peakMin;
        window->m_snPeakDistMax = c.peakMax;
        window->m_snStartUllage = c.start;
        window->m_snEndUllage = c.end;
        EXPECT_EQ(window->fi_SetSpectrumDistScale(c.reason), c.result);
        EXPECT_NEAR(chart->MinDist(), c.wantMin, 1e-6);
        EXPECT_NEAR(chart->MaxDist(), c.wantMax, 1e-6);
    }
}

TEST_F(Rules, TheFileChartFitsItsFirstFrameAndThenOnlyGrows) {
    auto* file = window->ctxKvr_FileSpectra;
    // With the lines at zero and no peaks, the curve alone decides the figures below.
    for (short i = 0; i < 3; ++i) file->HorizLine(i)->Value = 0;
    file->EchoPeaks()->SetNumberPeaks(0);
    Curve(file, 100, 900);
    // The second argument is the frame, 0 being the first. The margin is a plain tenth here,
    // without the minimum of 1000: 900 gives 990.
    window->s_SetFileSpectrumScale(1, 0);
    EXPECT_DOUBLE_EQ(file->MaxAmpl(), 990);
    EXPECT_DOUBLE_EQ(file->MinAmpl(), 0);
    Curve(file, 50, 500);
    // 500 would need only 550, so the 990 of the first frame stays.
    window->s_SetFileSpectrumScale(1, 1);
    EXPECT_DOUBLE_EQ(file->MaxAmpl(), 990);
    Curve(file, -100, 2000);
    window->s_SetFileSpectrumScale(1, 2);
    EXPECT_DOUBLE_EQ(file->MaxAmpl(), 2200);
    EXPECT_DOUBLE_EQ(file->MinAmpl(), -110);
}

TEST_F(Rules, TheProgressBarStepsAndTheReadingLine) {
    window->pg_ReadCurve->setRange(0, 300);
    // QProgressBar ignores a value outside its range, so s_SetProgress has to limit it: 500
    // becomes 300 and -5 becomes 0.
    window->s_SetProgress(500);
    EXPECT_EQ(window->pg_ReadCurve->value(), 300);
    window->s_SetProgress(-5);
    EXPECT_EQ(window->pg_ReadCurve->value(), 0);
    // A count that is no multiple of ten stops the creeping until the step completes.
    window->m_iProgress = 199;
    window->s_CheckProgressTimer();
    EXPECT_FALSE(window->tmr_ProgressBarTimer->isActive());
    window->m_iProgress = 200;
    window->s_CheckProgressTimer();
    EXPECT_TRUE(window->tmr_ProgressBarTimer->isActive());
    // All steps done: the next tick empties the bar.
    window->m_iProgress = 300;
    window->s_SetProgress(300);
    // The slot is called directly, so the test need not wait for a tick.
    window->tmr_ProgressBarTimer_Timer();
    EXPECT_EQ(window->pg_ReadCurve->value(), 0);
    EXPECT_EQ(window->m_iProgress, 0);

    EXPECT_EQ(window->fc_AddReadElementToStatusBar("Echo curve"),
              "APPID_FRMSPECTRA_READING: Echo curve");
    // Names are compared without regard to case: a second entry is not added, and the first
    // spelling stays.
    EXPECT_EQ(window->fc_AddReadElementToStatusBar("ECHO CURVE"),
              "APPID_FRMSPECTRA_READING: Echo curve");
    EXPECT_EQ(window->fc_AddReadElementToStatusBar("Peaks"),
              "APPID_FRMSPECTRA_READING: Echo curve, Peaks");
    EXPECT_EQ(window->fc_RemoveReadElementFromStatusBar("Other"),
              "APPID_FRMSPECTRA_READING: Echo curve, Peaks");
    EXPECT_EQ(window->fc_RemoveReadElementFromStatusBar("echo curve"),
              "APPID_FRMSPECTRA_READING: Peaks");
    // With the last name gone the leading text goes too.
    EXPECT_EQ(window->fc_RemoveReadElementFromStatusBar("Peaks"), "");
}

TEST_F(Rules, AFailedCurveStaysInTheFailureLineOfAnOnlineFrame) {
    window->m_cType = "ysl";
    window->m_bLoadComplete = true;
    window->m_bFramePending = true;
    window->m_lReadMode = 3;
    window->m_cMsgReadEchoCurveFail = "curve failed";
    window->s_PopulateStatusBarPane2(3, true, -5, "curve failed");
    EXPECT_EQ(window->sta_Pane2->text().toStdString(), "curve failed [-5]");
    // A good read of the peaks passes no text of its own, yet the curve's failure stays, now
    // without its code.
    window->s_PopulateStatusBarPane2(1, false, 0, "");
    EXPECT_EQ(window->sta_Pane2->text().toStdString(), "curve failed");
    // The next good curve clears it, the peaks being good.
    window->s_PopulateStatusBarPane2(3, false, 0, "");
    EXPECT_EQ(window->sta_Pane2->text().toStdString(), "");
}

TEST_F(Rules, TasksWaitForTheEndOfACallback) {
    // Outside a Callback a task runs at once.
    window->s_THAddTask(9);
    EXPECT_TRUE(window->m_bLoadComplete);
    EXPECT_FALSE(window->m_bTaskPending);
    // Within one it waits for the timer, after the event has returned.
    window->m_bLoadComplete = false;
    window->m_bInCallback = true;
    window->s_THAddTask(9);
    EXPECT_TRUE(window->m_bTaskPending);
    EXPECT_TRUE(window->tmr_TaskHandler->isActive());
    window->tmr_TaskHandler_Timer();  // a tick during the event is held back
    EXPECT_FALSE(window->m_bLoadComplete);
    window->m_bInCallback = false;
    // Until lets events run, so this time the timer itself runs the task.
    ASSERT_TRUE(Until([&] { return !window->m_bTaskPending; }, 10));
    EXPECT_TRUE(window->m_bLoadComplete);
    EXPECT_FALSE(window->tmr_TaskHandler->isActive());
    // A list with no task waiting still has one entry, so its size is 1 and not 0.
    EXPECT_EQ(window->m_laTasks.size(), 1u);
}

}  // namespace
}  // namespace gdx_echo_test

#pragma GCC visibility pop
